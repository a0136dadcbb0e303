#pragma once

// What typing into other applications needs from the desktop.
class AccessibilityStatus
{
public:
    virtual ~AccessibilityStatus() = default;
    // The accessibility bus answers on the session bus.
    virtual bool isAccessibilityBusAvailable() = 0;
    // The X server accepts synthetic key events.
    virtual bool isSyntheticInputAvailable() = 0;
    // An audio input device is present.
    virtual bool isMicrophoneAvailable() = 0;
};
