#include "pages/SymbolButton.h"

#include "pages/ViewStyle.h"
#include "platform/widgets/SymbolView.h"

#include <QHBoxLayout>

namespace parlivo {

ChromelessButton *symbolButton(const QString &symbol, const QString &name, int pixelSize, const QColor &color,
                               QWidget *parent)
{
    auto *button = new ChromelessButton(parent);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *view = new SymbolView(symbol, pixelSize, color, button);
    view->setObjectName("symbol");
    layout->addWidget(view);
    button->setAccessibleName(name);
    return button;
}

}  // namespace parlivo
