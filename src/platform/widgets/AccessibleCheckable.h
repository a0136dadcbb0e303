#pragma once

#include <QAccessible>
#include <QMetaObject>

namespace parlivo {

// For checkable buttons whose work hangs on `clicked`. Qt's own accessible action for a checkable button,
// Toggle, calls toggle(): the check flips and `clicked` never comes, so the choice or setting it stands for
// is not made. Buttons of a class registered here answer assistive technologies as `role`, with their
// checked state, and their Toggle (or Press) action clicks them, exactly as the pointer does.
// Call it (main thread) before an interface for such a button is asked for, e.g. from its constructor.
void clickOnAccessibleToggle(const QMetaObject &buttonClass, QAccessible::Role role);

}  // namespace parlivo
