#pragma once

#include "platform/Clipboard.h"

#include <QPointer>

class QMimeData;

// The desktop clipboard through QClipboard.
class QtClipboard : public Clipboard
{
public:
    ClipboardSnapshot snapshot() override;
    void setText(const QString &text) override;
    bool holdsLastSetText() override;
    void restore(const ClipboardSnapshot &snapshot) override;

private:
    QPointer<QMimeData> m_lastSet;
    QString m_lastText;
};
