#pragma once

#include <QColor>
#include <QString>

class ChromelessButton;
class QWidget;

namespace parlivo {

// A button without chrome showing only a symbol (close buttons, row actions); `name` says what it does, for
// screen readers.
ChromelessButton *symbolButton(const QString &symbol, const QString &name, int pixelSize, const QColor &color,
                               QWidget *parent);

}  // namespace parlivo
