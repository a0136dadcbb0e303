#pragma once

#include "platform/AccessibilityStatus.h"
#include "platform/X11Connection.h"

#include <QDBusConnection>

#include <memory>

// Asks the session bus for the accessibility bus, the X server for XTest, PulseAudio for a default source.
class SystemAccessibilityStatus : public AccessibilityStatus
{
public:
    // How long the session bus has to name the accessibility bus: at a busy login it is started on demand and
    // answers late. A bus that lets a question go unanswered counts as not there.
    static constexpr int kAnswerMs = 5000;

    explicit SystemAccessibilityStatus(const QDBusConnection &bus = QDBusConnection::sessionBus());

    // The first time, waits for the answer; later, gives the last answer and asks again without waiting, so
    // that the next question has the new one (a bus that hangs then holds up nothing).
    bool isAccessibilityBusAvailable() override;
    bool isSyntheticInputAvailable() override;
    bool isMicrophoneAvailable() override;

private:
    struct BusAnswer
    {
        bool available = false;
        bool asking = false;
    };

    QDBusConnection m_bus;
    std::shared_ptr<BusAnswer> m_busAnswer;  // null until the first answer
    std::unique_ptr<X11Connection> m_connection;
};
