#pragma once

#include "platform/PasteSelections.h"

#include <QMutex>

#include <atomic>
#include <thread>

typedef struct _XDisplay Display;
union _XEvent;

namespace testutil {

// A desktop's clipboard manager, in a thread of this process with an X connection of its own. It owns
// CLIPBOARD_MANAGER, and when an owner that goes away asks it to keep the clipboard (SAVE_TARGETS), it reads
// every format and then answers. With `copiesPrimary`, it also copies each new PRIMARY into the clipboard as
// text, as xfce4-clipman, parcellite and copyq can be set to.
class FakeClipboardManager
{
public:
    explicit FakeClipboardManager(bool copiesPrimary = false);
    ~FakeClipboardManager();
    FakeClipboardManager(const FakeClipboardManager &) = delete;
    FakeClipboardManager &operator=(const FakeClipboardManager &) = delete;

    // An owner asked it to keep the clipboard, and it answered.
    bool answered() const { return m_answered; }
    SelectionContent saved() const;  // what it was handed
    // How many times it put PRIMARY's text on the clipboard: each counted once the server has made it the
    // clipboard's owner, when it has nothing left to do for that copy.
    int primaryCopies() const { return m_primaryCopies; }
    // The server names it the clipboard's owner (asked on a connection of the caller's thread).
    bool ownsClipboard() const;

private:
    void run();
    void keepClipboard(const _XEvent &request);
    void copyPrimary();
    void answer(const _XEvent &request);

    Display *m_display = nullptr;
    Display *m_query = nullptr;  // the caller's, for ownsClipboard()
    unsigned long m_window = 0;
    int m_fixesEvent = 0;
    bool m_copiesPrimary = false;
    QByteArray m_clipboardText;  // what it offers on the clipboard it took
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answered{false};
    std::atomic<int> m_primaryCopies{0};
    mutable QMutex m_mutex;
    SelectionContent m_saved;
};

}  // namespace testutil
