#pragma once

// Sends synthetic key presses to the application in front.
class KeySender
{
public:
    enum class Chord { ctrlV, ctrlShiftV };

    virtual ~KeySender() = default;
    // Whether synthetic key events can be sent at all.
    virtual bool isAvailable() = 0;
    // Presses and releases the chord; false when any of its key events could not be sent.
    virtual bool send(Chord chord) = 0;
};
