#pragma once

#include "platform/FrontWindow.h"
#include "platform/X11Connection.h"

// The application in front: the client that made the top-level window holding the input focus (or, where the
// keys follow the pointer, the one under it), and its process, whatever properties the window carries.
class X11FrontWindow : public FrontWindow
{
public:
    FrontWindowInfo current() override;

private:
    X11Connection m_connection;
};
