#pragma once

#include <functional>

// Sends synthetic key presses to the application in front.
class KeySender
{
public:
    // Ctrl+V pastes the clipboard in most applications; terminals paste on Shift+Insert.
    enum class Chord { ctrlV, shiftInsert };
    enum class Result {
        sent,
        failed,    // some of its key events could not be sent
        keysHeld,  // not sent: mayPress refused the modifier keys held at that moment
    };
    // Asked with the modifier keys held just before the chord goes out (HotkeySource::Modifier bits).
    using MayPress = std::function<bool(unsigned heldModifiers)>;

    virtual ~KeySender() = default;
    // Whether synthetic key events can be sent at all.
    virtual bool isAvailable() = 0;
    // Presses and releases the chord unless `mayPress` says no. The look at the keys and the chord are one
    // step: no other client's key press comes between them.
    virtual Result send(Chord chord, const MayPress &mayPress = nullptr) = 0;
};
