#include "platform/widgets/AccessibleNotice.h"

#include <QAccessibleWidget>

namespace {

class NoticeAccessible : public QAccessibleWidget
{
public:
    explicit NoticeAccessible(AccessibleNotice *notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<AccessibleNotice *>(widget())->text() : QString();
    }
};

QAccessibleInterface *noticeFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("AccessibleNotice"))
        return new NoticeAccessible(static_cast<AccessibleNotice *>(object));
    return nullptr;
}

}  // namespace

AccessibleNotice::AccessibleNotice(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void AccessibleNotice::announce(const QString &text)
{
    m_text = text;
    hide();
    show();
}
