#pragma once

#include <QSize>

class QWidget;

// Gives `sheet` the fixed size `size`, or less where the screen it opens on (its parent's) has less free room
// (a small or scaled screen), counted again, with the window frame, each time it is shown: a sheet never
// reaches past the screen's edges. Its layouts must be able to shrink (a list or a text box that scrolls).
void setSheetSize(QWidget *sheet, const QSize &size);

// `size` bounded by the free area of the screen `sheet` opens on, less its window frame where that is known.
QSize sheetSizeOnScreen(const QWidget *sheet, const QSize &size);
