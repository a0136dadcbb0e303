#pragma once

#include <QMargins>

#include <functional>

class QWidget;

// The window frame's margins of top-level `window` where the platform knows them already (none before the
// window manager framed it: on X11 they are 0 until then, and no signal tells when that happened).
QMargins knownFrameMargins(const QWidget *window);

// Calls `framed` with the frame's margins once the window manager has framed `window`, watching for up to
// two seconds; never when the window goes away or stays unframed that long (no window manager).
void whenFramed(QWidget *window, std::function<void(const QMargins &)> framed);
