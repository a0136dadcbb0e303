#include "dictation/KeyboardMonitor.h"

#include "platform/HotkeySource.h"
#include "platform/Log.h"

namespace {
constexpr unsigned kHotkeyMask = HotkeySource::Alt | HotkeySource::Super;
}

KeyboardMonitor::KeyboardMonitor(HotkeySource *hotkeys, const TextInsertionPlatform &insertion, QObject *parent)
    : QObject(parent), m_hotkeys(hotkeys), m_inserter(insertion)
{
}

KeyboardMonitor::~KeyboardMonitor()
{
    stopMonitoring();
}

void KeyboardMonitor::startMonitoring()
{
    if (m_isMonitoring) {
        parlivo::logLine("⚠️ Keyboard monitoring already active, skipping duplicate setup");
        return;
    }
    m_isMonitoring = true;
    if (m_hotkeys) {
        m_connection = connect(m_hotkeys, &HotkeySource::modifiersChanged, this, &KeyboardMonitor::handleFlagsChanged);
        if (!m_hotkeys->start())
            parlivo::logLine("❌ Unable to watch the keyboard: no X display with the XKB extension");
    }
    m_inserter.start();
    parlivo::logLine("Keyboard monitoring started (Alt+Super)");
}

void KeyboardMonitor::stopMonitoring()
{
    if (m_connection) {
        disconnect(m_connection);
        m_connection = {};
        if (m_hotkeys)
            m_hotkeys->stop();
    }
    m_isMonitoring = false;
    parlivo::logLine("Keyboard monitoring stopped");
}

void KeyboardMonitor::handleFlagsChanged(unsigned modifiers)
{
    const bool down = (modifiers & kHotkeyMask) == kHotkeyMask;
    if (down == m_isHotkeyPressed)
        return;
    m_isHotkeyPressed = down;
    emit isHotkeyPressedChanged();
    if (down) {
        if (m_onHotkeyPressed)
            m_onHotkeyPressed();
    } else if (m_onHotkeyReleased) {
        m_onHotkeyReleased();
    }
}

void KeyboardMonitor::insertText(const QString &text)
{
    m_lastTypedText = text;
    m_inserter.insert(text);
}
