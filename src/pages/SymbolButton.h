#pragma once

#include <QColor>
#include <QString>

class ChromelessButton;
class QWidget;

namespace parlivo {

// A button without chrome showing only a symbol (close buttons, row actions); its accessible name is the
// symbol's name.
ChromelessButton *symbolButton(const QString &symbol, int pixelSize, const QColor &color, QWidget *parent);

}  // namespace parlivo
