#pragma once

#include "platform/KeySender.h"
#include "platform/X11Connection.h"
#include "platform/X11Modifiers.h"

#include <optional>

// Synthetic key presses through the X server's XTest extension.
class XTestKeySender : public KeySender
{
public:
    XTestKeySender();

    bool isAvailable() override;
    Result send(Chord chord, const MayPress &mayPress = nullptr) override;

private:
    X11Connection m_connection;
    std::optional<parlivo::X11ModifierMasks> m_masks;  // read on the first send
};
