#pragma once

#include <QString>

// The top-level window that has the keyboard focus.
struct FrontWindowInfo
{
    qint64 processId = 0;   // 0 when the window does not say
    QString windowClass;    // both parts of its window class ("instance class"), empty when unknown
};

class FrontWindow
{
public:
    virtual ~FrontWindow() = default;
    virtual FrontWindowInfo current() = 0;
};
