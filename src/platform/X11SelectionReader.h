#pragma once

#include "platform/PasteSelections.h"
#include "platform/X11Connection.h"
#include "platform/X11SelectionAtoms.h"

#include <QDeadlineTimer>

#include <memory>

union _XEvent;

// Reads a selection from its owner over a connection of its own, for a worker thread: every format the
// owner offers, plain text first, until a deadline. Blocks its thread, never past the deadline, so an owner
// that hangs or converts slowly costs at most that.
class X11SelectionReader
{
public:
    // Formats together larger than this are not saved.
    static constexpr qsizetype kMaxBytes = qsizetype(256) * 1024 * 1024;

    X11SelectionReader();
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    // The owner of `which` now; 0 when it has none (or there is no display).
    unsigned long owner(Selection which);
    SavedSelection read(Selection which, QDeadlineTimer deadline, qsizetype maxBytes = kMaxBytes);

private:
    enum class Outcome { got, refused, late, tooLarge };
    Outcome convert(unsigned long selection, unsigned long target, QDeadlineTimer deadline, qsizetype maxBytes,
                    SelectionContent::Format *out);
    // Reads and deletes the transfer property; false when it is not there.
    bool takeProperty(qsizetype maxBytes, unsigned long *type, int *bits, QByteArray *data, bool *tooLarge);
    bool waitForSelectionNotify(unsigned long selection, unsigned long target, QDeadlineTimer deadline,
                                unsigned long *property);
    bool waitForNewValue(QDeadlineTimer deadline);
    void dropPropertyEvents();
    bool waitForEvent(QDeadlineTimer deadline, int (*match)(_XDisplay *, _XEvent *, char *), void *arg,
                      _XEvent *event);

    X11Connection m_connection;
    std::unique_ptr<X11SelectionAtoms> m_atoms;
    unsigned long m_window = 0;
    unsigned long m_property = 0;  // where owners put what they give
};
