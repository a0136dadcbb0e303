#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

struct _XDisplay;

namespace testutil {

// A program that wants the clipboard (or `selection`) for itself, as a clipboard synchroniser or a virtual machine's
// shared clipboard may: it gives `content` as UTF8_STRING to whoever asks, and takes the selection back
// `takeBackMs` after anyone else took it. Two of them fight over it for as long as both run.
class ClipboardFighter
{
public:
    explicit ClipboardFighter(QByteArray content, int takeBackMs = 20, const char *selection = "CLIPBOARD");
    ~ClipboardFighter();
    ClipboardFighter(const ClipboardFighter &) = delete;
    ClipboardFighter &operator=(const ClipboardFighter &) = delete;

    // How often it took the selection back.
    int takenBack() const { return m_takenBack; }

private:
    void run();

    const QByteArray m_content;
    const int m_takeBackMs;
    _XDisplay *m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_selection = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_takenBack{0};
};

}  // namespace testutil
