#pragma once

// Real key presses: xdotool sends them through the X server (XTest) to whichever window has the X focus, as a
// keyboard does. Under scripts/desktop, with a window manager for the focus to follow new windows.

#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QStringList>

namespace testutil {

class XKeys : public QObject
{
public:
    XKeys() { QCoreApplication::instance()->installEventFilter(this); }
    ~XKeys() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Presses and releases each key (xdotool names: "Tab", "shift+Tab", "space", "Return"), then waits until
    // the application has taken every release (a modifier's too) and run what it set off. False when they
    // never came.
    bool press(const QStringList &keys)
    {
        int expected = m_releases;
        for (const QString &key : keys)
            expected += int(key.count('+')) + 1;
        if (QProcess::execute("xdotool", QStringList{"key", "--delay", "20"} + keys) != 0)
            return false;
        if (!waitUntil([&] { return m_releases >= expected; }))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return true;
    }
    bool press(const QString &key) { return press(QStringList{key}); }

    // Types `text` (lower-case letters, digits and punctuation without Shift) as key presses.
    bool type(const QString &text)
    {
        const int expected = m_releases + int(text.size());
        if (QProcess::execute("xdotool", {"type", "--delay", "20", text}) != 0)
            return false;
        return waitUntil([&] { return m_releases >= expected; });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Each key the X server delivers reaches a window once, before it goes on to the focused widget.
        if (event->type() == QEvent::KeyRelease && watched->isWindowType() && event->spontaneous())
            ++m_releases;
        return false;
    }

private:
    int m_releases = 0;
};

}  // namespace testutil
