#pragma once

#include <QString>
#include <QtGlobal>

// The display server's own record of which process is the user's running instance on it. Unlike a file named
// after the display, it is found through every name the server is reached by (":0", "localhost:0", an alias
// of the host), and the server drops it by itself when its holder ends.
class InstanceMark
{
public:
    // Who holds the mark, as the holder wrote it down (nothing here is checked).
    struct Holder
    {
        QString socketName;  // file name of the local socket it listens on
        QString host;        // the machine it runs on
        qint64 pid = -1;     // its process id there
        bool operator==(const Holder &) const = default;
    };

    enum class Result {
        Taken,        // this process holds the mark (now, or already did)
        Held,         // another process holds it (*holder)
        Unavailable,  // no display server to keep a mark on: the lock of the display's name alone decides
    };

    virtual ~InstanceMark() = default;

    // Takes the mark for this process, naming `socketName` as the socket later launches reach it through,
    // unless another process holds it. Taking it is atomic: of two launches at once only one gets it.
    virtual Result take(const QString &socketName, Holder *holder) = 0;
};
