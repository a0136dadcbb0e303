#pragma once

#include <QIcon>

// A microphone glyph drawn at the usual tray sizes; needs no icon theme or image plugin.
QIcon microphoneIcon();
