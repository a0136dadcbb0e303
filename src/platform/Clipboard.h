#pragma once

#include <QString>

// The desktop's clipboard, as a copy command puts text on it.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Replaces the whole content with plain text.
    virtual void setText(const QString &text) = 0;
};
