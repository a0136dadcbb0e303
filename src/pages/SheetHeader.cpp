#include "pages/SheetHeader.h"

#include "pages/SymbolButton.h"
#include "pages/ViewStyle.h"

#include <QDialog>
#include <QHBoxLayout>

namespace parlivo {

ChromelessButton *addSheetHeader(QDialog *sheet, QBoxLayout *layout, const QString &title, const QMargins &margins)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(margins);
    header->addWidget(style::label(title, style::TextStyle::headline, style::primaryLabel(), sheet));
    header->addStretch();
    auto *close = symbolButton("xmark.circle.fill", "Close", 17, style::secondaryLabel(), sheet);
    close->setObjectName("closeButton");
    QObject::connect(close, &QAbstractButton::clicked, sheet, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    return close;
}

}  // namespace parlivo
