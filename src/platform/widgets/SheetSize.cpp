#include "platform/widgets/SheetSize.h"

#include "platform/widgets/WindowFrame.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// The window the sheet opens over; the sheet itself when it has none.
const QWidget *anchorOf(const QWidget *sheet)
{
    return sheet->parentWidget() ? sheet->parentWidget()->window() : sheet;
}

QRect availableArea(const QWidget *sheet)
{
    QScreen *screen = anchorOf(sheet)->screen();
    return screen ? screen->availableGeometry() : QRect();
}

// Where the app last put a sheet, as a child of the sheet.
class SheetPlacement : public QObject
{
public:
    explicit SheetPlacement(QWidget *sheet) : QObject(sheet) {}
    WindowPlacement placement;
};

SheetPlacement *placementOf(QWidget *sheet)
{
    for (QObject *child : sheet->children())
        if (auto *placement = dynamic_cast<SheetPlacement *>(child))
            return placement;
    return new SheetPlacement(sheet);
}

// Moves the sheet, framed by `frame`, so that the frame lies on `area` as far as it fits.
void keepOnArea(QWidget *sheet, const QRect &area, const QMargins &frame)
{
    const QRect outer(frameCorner(sheet, frame), sheet->size().grownBy(frame));
    QPoint pos = outer.topLeft();
    pos.setX(std::max(area.left(), std::min(pos.x(), area.right() + 1 - outer.width())));
    pos.setY(std::max(area.top(), std::min(pos.y(), area.bottom() + 1 - outer.height())));
    if (pos != outer.topLeft())
        moveFrameTo(sheet, pos, frame);
    placementOf(sheet)->placement = {pos, frame, sheet->size()};
}

void fit(QWidget *sheet, const QSize &size, const QMargins &frame)
{
    const QSize fitted = sheetSizeOnScreen(sheet, size, frame);
    if (sheet->size() != fitted)
        sheet->setFixedSize(fitted);
}

// Fits its sheet again whenever it is shown (the screen may differ), with the frame counted: where the
// window manager frames the sheet only after it is shown, once more then.
class SheetSizeKeeper : public QObject
{
public:
    SheetSizeKeeper(QWidget *sheet, const QSize &size) : QObject(sheet), m_size(size)
    {
        QPointer<SheetSizeKeeper> self(this);
        followSheetFrame(sheet, [self, sheet](const QMargins &frame) {
            if (self)
                fit(sheet, self->m_size, frame);
        });
    }
    void setSize(const QSize &size) { m_size = size; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *sheet = static_cast<QWidget *>(watched);
        const QRect area = availableArea(sheet);
        const QMargins frame = expectedSheetFrame(sheet);
        fit(sheet, m_size, frame);
        if (area.isValid())
            keepOnArea(sheet, area, frame);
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

QMargins expectedSheetFrame(const QWidget *sheet)
{
    const QMargins own = knownFrameMargins(sheet);
    return own.isNull() && anchorOf(sheet) != sheet ? knownFrameMargins(anchorOf(sheet)) : own;
}

void followSheetFrame(QWidget *sheet, std::function<void(const QMargins &frame)> refit)
{
    followFrame(sheet, [sheet, refit = std::move(refit)](const QMargins &frame, FrameArrival arrival) {
        if (arrival == FrameArrival::Changed && !placementOf(sheet)->placement.holds(sheet))
            return;
        if (refit)
            refit(frame);
        const QRect area = availableArea(sheet);
        if (area.isValid())
            keepOnArea(sheet, area, frame);
    });
}

void keepSheetOnScreen(QWidget *sheet)
{
    const QRect area = availableArea(sheet);
    if (area.isValid())
        keepOnArea(sheet, area, expectedSheetFrame(sheet));
}

QSize sheetSizeOnScreen(const QWidget *sheet, const QSize &size, const QMargins &frame)
{
    const QRect available = availableArea(sheet);
    if (!available.isValid())
        return size;
    return size.boundedTo(available.size().shrunkBy(frame).expandedTo(QSize(1, 1)));
}

QSize sheetSizeOnScreen(const QWidget *sheet, const QSize &size)
{
    return sheetSizeOnScreen(sheet, size, expectedSheetFrame(sheet));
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
