#pragma once

#include <QAccessible>
#include <QMetaObject>

class QAbstractButton;

namespace parlivo {

// For checkable buttons whose work hangs on `clicked`. Qt's own accessible action for a checkable button,
// Toggle, calls toggle(): the check flips and `clicked` never comes, so the choice or setting it stands for
// is not made. Buttons of a class registered here answer assistive technologies as `role`, with their
// checked state, and their Toggle (or Press) action clicks them, exactly as the pointer does.
// Call it (main thread) from the constructor of `buttonClass` with the button being built: an interface Qt
// made for that button earlier (setAccessibleName, for one, makes one) is of the plain kind, and is replaced.
void clickOnAccessibleToggle(QAbstractButton *button, const QMetaObject &buttonClass, QAccessible::Role role);

}  // namespace parlivo
