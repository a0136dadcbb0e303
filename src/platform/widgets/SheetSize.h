#pragma once

#include <QMargins>
#include <QSize>

#include <functional>

class QWidget;

// Gives `sheet` the fixed size `size`, or less where the screen it opens on (its parent's) has less free room
// (a small or scaled screen), counted again, with the window frame, each time it is shown: a sheet and its
// frame never reach past the screen's edges. Its layouts must be able to shrink (a list or a text box that
// scrolls).
void setSheetSize(QWidget *sheet, const QSize &size);

// The frame `sheet` has or, before the window manager has framed it, that of the window it opens over (the
// same window manager frames both alike).
QMargins expectedSheetFrame(const QWidget *sheet);

// Moves `sheet` so that it and its frame lie on the free area of its screen, as far as they fit.
void keepSheetOnScreen(QWidget *sheet);

// Each time the window manager frames `sheet` (however late) or changes its frame: `refit` (given the frame,
// may be empty), then keepSheetOnScreen. A later change of the frame leaves a sheet the user has moved where
// the user put it.
void followSheetFrame(QWidget *sheet, std::function<void(const QMargins &frame)> refit);

// `size` bounded by the free area of the screen `sheet` opens on, less its window frame: the sheet's own
// where the window manager has framed it, else that of the window it opens over.
QSize sheetSizeOnScreen(const QWidget *sheet, const QSize &size);
QSize sheetSizeOnScreen(const QWidget *sheet, const QSize &size, const QMargins &frame);
