#pragma once

#include "platform/FocusedText.h"

#include <QObject>

struct _AtspiAccessible;
struct _AtspiEventListener;
class QTimer;

// Follows the keyboard focus through the accessibility bus (AT-SPI): focus events name the focused object,
// which is checked again (still focused) when asked for. Objects of this process are never handed out: a
// call from the main thread into our own accessibility bridge could only time out.
class AtspiFocusSource : public QObject, public FocusSource
{
    Q_OBJECT
public:
    // How long a question to another application may take before it counts as unanswered. A healthy
    // application answers within it on a busy desktop too. The calls block: behind an application that hangs,
    // the app waits this long for the focused field, and once more only for the read-back of a write that
    // went out.
    static constexpr int kCallTimeoutMs = 2000;

    explicit AtspiFocusSource(QObject *parent = nullptr);
    ~AtspiFocusSource() override;

    void start() override;
    std::unique_ptr<FocusedElement> focusedElement(qint64 frontPid = 0) override;

    // A focus event for `object`; public for the C callback.
    void focusChanged(_AtspiAccessible *object, bool focused);

private:
    void setFocused(_AtspiAccessible *object);
    std::unique_ptr<FocusedElement> searchFocus(qint64 pid);

    bool m_started = false;
    _AtspiEventListener *m_listener = nullptr;
    _AtspiAccessible *m_focused = nullptr;
    QTimer *m_pump = nullptr;
};
