#pragma once

// Sends synthetic key presses to the application in front.
class KeySender
{
public:
    // Ctrl+V pastes the clipboard in most applications; terminals paste on Shift+Insert.
    enum class Chord { ctrlV, shiftInsert };

    virtual ~KeySender() = default;
    // Whether synthetic key events can be sent at all.
    virtual bool isAvailable() = 0;
    // Presses and releases the chord; false when any of its key events could not be sent.
    virtual bool send(Chord chord) = 0;
};
