#pragma once

#include "platform/AccessibilityStatus.h"
#include "platform/X11Connection.h"

#include <memory>

// Asks the session bus for the accessibility bus, the X server for XTest, PulseAudio for a default source.
class SystemAccessibilityStatus : public AccessibilityStatus
{
public:
    bool isAccessibilityBusAvailable() override;
    bool isSyntheticInputAvailable() override;
    bool isMicrophoneAvailable() override;

private:
    std::unique_ptr<X11Connection> m_connection;
};
