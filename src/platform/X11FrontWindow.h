#pragma once

#include "platform/FrontWindow.h"
#include "platform/X11Connection.h"

// The X window with the input focus, walked up to the top-level window that names its class and process.
class X11FrontWindow : public FrontWindow
{
public:
    FrontWindowInfo current() override;

private:
    X11Connection m_connection;
};
