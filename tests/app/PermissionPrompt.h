#pragma once
// The main view asks for the permission to type into other applications a moment after it first appears,
// where the desktop does not give it (the offscreen platform). Its window takes the activation whenever it
// comes, also in the middle of a test's own steps.
#include "app/AccessibilityPermissionView.h"
#include "app/MainView.h"
#include "dictation/PermissionHelper.h"

#include "support/TestUtil.h"

// Waits for the shared permission's prompt over `view`, shown, and closes it; true once it is gone and `view` is
// the active window again, or at once when no prompt comes.
inline bool closePermissionPrompt(MainView &view)
{
    if (PermissionHelper::shared().isAccessibilityTrusted())
        return true;
    const auto shown = [&] { return view.accessibilityPermissionView() && view.accessibilityPermissionView()->isVisible(); };
    if (!testutil::waitUntil(shown))
        return false;
    view.accessibilityPermissionView()->reject();
    if (!testutil::waitUntil([&] { return !view.accessibilityPermissionView(); }))
        return false;
    view.activateWindow();
    return testutil::waitUntil([&] { return view.isActiveWindow(); });
}
