#include "platform/widgets/SheetSize.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

// Fits its sheet again whenever it is shown: the screen may differ and the frame be known by then.
class SheetSizeKeeper : public QObject
{
public:
    SheetSizeKeeper(QWidget *sheet, const QSize &size) : QObject(sheet), m_size(size) {}
    void setSize(const QSize &size) { m_size = size; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *sheet = static_cast<QWidget *>(watched);
            const QSize fitted = sheetSizeOnScreen(sheet, m_size);
            if (sheet->size() != fitted)
                sheet->setFixedSize(fitted);
        }
        return false;
    }

private:
    QSize m_size;
};

// The keeper of `sheet`, if it has one. (findChild can't tell it: without Q_OBJECT it matches any child.)
SheetSizeKeeper *keeperOf(const QWidget *sheet)
{
    for (QObject *child : sheet->children())
        if (auto *keeper = dynamic_cast<SheetSizeKeeper *>(child))
            return keeper;
    return nullptr;
}

}  // namespace

QSize sheetSizeOnScreen(const QWidget *sheet, const QSize &size)
{
    const QWidget *anchor = sheet->parentWidget() ? sheet->parentWidget()->window() : sheet;
    QScreen *screen = anchor->screen();
    if (!screen)
        return size;
    const QRect available = screen->availableGeometry();
    if (!available.isValid())
        return size;
    const QSize frame = sheet->isVisible() ? sheet->frameGeometry().size() - sheet->geometry().size() : QSize();
    return size.boundedTo((available.size() - frame.expandedTo(QSize(0, 0))).expandedTo(QSize(1, 1)));
}

void setSheetSize(QWidget *sheet, const QSize &size)
{
    if (SheetSizeKeeper *keeper = keeperOf(sheet)) {
        keeper->setSize(size);
    } else {
        sheet->installEventFilter(new SheetSizeKeeper(sheet, size));
    }
    sheet->setFixedSize(sheetSizeOnScreen(sheet, size));
}
