// Checkable buttons that act on `clicked`, driven as a screen reader drives them: their accessible Toggle
// clicks them, also for a button whose interface Qt made before its class was registered.
#include "platform/widgets/AccessibleCheckable.h"

#include "support/AccessibleTree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Named before it registers, as a language row is: naming a widget makes Qt build its interface.
class NamedFirstChoice : public QAbstractButton
{
    Q_OBJECT
public:
    explicit NamedFirstChoice(const QString &name)
    {
        setAccessibleName(name);
        setCheckable(true);
        parlivo::clickOnAccessibleToggle(this, staticMetaObject, QAccessible::RadioButton);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
};

TEST(AccessibleCheckableTest, ToggleClicksEveryButtonOfTheClassTheFirstOneToo)
{
    // The first button of the class in this process is the one built before the class was registered.
    NamedFirstChoice first("First");
    NamedFirstChoice second("Second");
    second.setEnabled(false);
    for (NamedFirstChoice *button : {&first, &second}) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::RadioButton) << iface->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(iface->state().checkable);
    }

    QSignalSpy clicks(&first, &QAbstractButton::clicked);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&first);
    EXPECT_EQ(iface->actionInterface()->actionNames().value(0), QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(testutil::doDefaultAction(iface));
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_TRUE(first.isChecked());
    EXPECT_TRUE(iface->state().checked);

    // A disabled one offers no Toggle, and clicking is refused.
    QSignalSpy refused(&second, &QAbstractButton::clicked);
    QAccessibleInterface *disabled = QAccessible::queryAccessibleInterface(&second);
    EXPECT_FALSE(disabled->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(disabled->state().disabled);
    disabled->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(refused.size(), 0);
    EXPECT_FALSE(second.isChecked());
}

}  // namespace

#include "AccessibleCheckable_test.moc"
