#pragma once

#include <QByteArray>

namespace parlivo {

// Name of the sound server's default capture source (PulseAudio, or PipeWire's Pulse server); empty
// when no server answers within `timeoutMs`. Qt's own notion of the default input is not the server's:
// Qt 6.4 marks no source as default and falls back to the first one listed.
QByteArray pulseDefaultSourceName(int timeoutMs = 1000);

}  // namespace parlivo
