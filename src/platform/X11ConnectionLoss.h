#pragma once

#include <QObject>

// Tells the thread it lives in, once, that a connection of ours to the X server broke: the server went away
// (as at the end of the session) or dropped us. The app can then quit in order instead of dying where it
// stands. One object at a time.
class X11ConnectionLoss : public QObject
{
    Q_OBJECT
public:
    explicit X11ConnectionLoss(QObject *parent = nullptr);
    ~X11ConnectionLoss() override;

    // From any thread (Xlib's handler of a broken connection): lost() is queued to the object, once.
    static void report();

signals:
    void lost();
};
