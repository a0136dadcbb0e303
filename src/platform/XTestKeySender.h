#pragma once

#include "platform/KeySender.h"
#include "platform/X11Connection.h"

// Synthetic key presses through the X server's XTest extension.
class XTestKeySender : public KeySender
{
public:
    XTestKeySender();

    bool isAvailable() override;
    bool send(Chord chord) override;

private:
    X11Connection m_connection;
};
