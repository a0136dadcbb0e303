#pragma once

#include <QMargins>
#include <QString>

class ChromelessButton;
class QBoxLayout;
class QDialog;

namespace parlivo {

// Adds a sheet's header row to `layout`: `title` in the headline style on the left and a close button
// ("closeButton", rejecting `sheet`) on the right. Returns the close button.
ChromelessButton *addSheetHeader(QDialog *sheet, QBoxLayout *layout, const QString &title,
                                 const QMargins &margins = QMargins());

}  // namespace parlivo
