#pragma once

#include "dictation/TextInserter.h"

#include <QObject>
#include <QString>

#include <functional>

// The push-to-talk hotkey (Alt+Super, seen whichever application is in front) and typing into the
// application in front.
class KeyboardMonitor : public QObject
{
    Q_OBJECT
public:
    // hotkeys and the insertion pieces are not owned.
    KeyboardMonitor(HotkeySource *hotkeys, const TextInsertionPlatform &insertion, QObject *parent = nullptr);
    ~KeyboardMonitor() override;

    bool isMonitoring() const { return m_isMonitoring; }
    bool isHotkeyPressed() const { return m_isHotkeyPressed; }
    QString lastTypedText() const { return m_lastTypedText; }

    // Called when the hotkey goes down / up; the newest setting wins.
    void setOnHotkeyPressed(std::function<void()> callback) { m_onHotkeyPressed = std::move(callback); }
    void setOnHotkeyReleased(std::function<void()> callback) { m_onHotkeyReleased = std::move(callback); }

    // Starts watching the keys (once) and following the keyboard focus.
    void startMonitoring();
    void stopMonitoring();
    // One modifier change: the hotkey is down while Alt and Super are both held, whatever else is.
    void handleFlagsChanged(unsigned modifiers);
    // Types the text into the focused field of the application in front; reports nothing.
    void insertText(const QString &text);

    TextInserter &textInserter() { return m_inserter; }

signals:
    void isHotkeyPressedChanged();

private:
    HotkeySource *m_hotkeys;
    TextInserter m_inserter;
    bool m_isMonitoring = false;
    bool m_isHotkeyPressed = false;
    std::function<void()> m_onHotkeyPressed;
    std::function<void()> m_onHotkeyReleased;
    QString m_lastTypedText;
    QMetaObject::Connection m_connection;
};
