#pragma once

#include "platform/InstanceMark.h"
#include "platform/X11Connection.h"

#include <QObject>

#include <memory>

#include <sys/types.h>
#include <unistd.h>

class QSocketNotifier;

// The instance mark as an X selection named for the user ("_PARLIVO_INSTANCE_U<uid>"), owned by a small
// unmapped window on a connection of our own. The window names the socket (_PARLIVO_INSTANCE_SOCKET), the
// host (WM_CLIENT_MACHINE) and the process (_NET_WM_PID). The X server gives the selection up when the
// connection closes, also when the process is killed. No X display: Unavailable.
class X11InstanceMark : public QObject, public InstanceMark
{
    Q_OBJECT
public:
    explicit X11InstanceMark(uid_t user = ::getuid(), QObject *parent = nullptr);
    ~X11InstanceMark() override;

    Result take(const QString &socketName, Holder *holder) override;

    static QByteArray selectionName(uid_t user);

private:
    bool open();
    void readEvents();
    Holder readHolder(unsigned long window);

    uid_t m_user;
    std::unique_ptr<X11Connection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
    unsigned long m_window = 0;
    unsigned long m_selection = 0;
    unsigned long m_socketProperty = 0;
    unsigned long m_pidProperty = 0;
    bool m_owned = false;
};
