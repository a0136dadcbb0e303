#pragma once

#include "platform/Clipboard.h"

// The desktop clipboard through QClipboard.
class QtClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
};
