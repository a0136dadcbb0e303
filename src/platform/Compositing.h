#pragma once

namespace parlivo {

// True when a compositing manager runs on the application's X display (it owns the _NET_WM_CM_S<screen>
// selection): only then do translucent windows show what lies behind them. False on other platforms (e.g.
// offscreen) and without a display.
bool compositingManagerRunning();

}  // namespace parlivo
