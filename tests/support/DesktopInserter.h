#pragma once

// The platform pieces that type into other applications on the real desktop, and a TextInserter on them
// (run inside scripts/desktop). The inserter knows only the focus moves that come after it was made.

#include "dictation/TextInserter.h"
#include "platform/AtspiFocusSource.h"
#include "platform/X11FrontWindow.h"
#include "platform/X11Selections.h"
#include "platform/XTestKeySender.h"
#include "platform/XkbHotkeySource.h"

namespace testutil {

struct DesktopInserter
{
    DesktopInserter()
    {
        started = hotkeys.start();
        inserter.start();
    }

    XkbHotkeySource hotkeys;
    AtspiFocusSource focus;
    X11Selections selections;
    XTestKeySender keys;
    X11FrontWindow front;
    TextInserter inserter{{&selections, &keys, &focus, &front, &hotkeys}};
    bool started = false;  // the keyboard is followed
};

}  // namespace testutil
