#pragma once

#include "platform/Clipboard.h"

#include <QClipboard>
#include <QPointer>

class QMimeData;

// The desktop clipboard (or, with QClipboard::Selection, the PRIMARY selection) through QClipboard.
class QtClipboard : public Clipboard
{
public:
    explicit QtClipboard(QClipboard::Mode mode = QClipboard::Clipboard) : m_mode(mode) {}

    ClipboardSnapshot snapshot() override;
    void setText(const QString &text) override;
    bool holdsLastSetText() override;
    void restore(const ClipboardSnapshot &snapshot) override;

private:
    QClipboard::Mode m_mode;
    QPointer<QMimeData> m_lastSet;
    QString m_lastText;
};
