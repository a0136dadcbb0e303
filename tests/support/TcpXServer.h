#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testutil {

// An X server of its own (Xvfb) that listens on TCP as well as on its local socket, so one server is
// reached as ":N", "localhost:N" and "127.0.0.1:N". It picks a display number no other server uses, and
// admits only clients that present its cookie: point XAUTHORITY at authority(). Ends with the object.
class TcpXServer
{
public:
    TcpXServer();
    ~TcpXServer();
    TcpXServer(const TcpXServer &) = delete;
    TcpXServer &operator=(const TcpXServer &) = delete;

    // It runs and answers through TCP; error() says why not.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    int number() const { return m_number; }
    QString authority() const { return m_dir.filePath("client"); }
    // Kills the server at once, as a session's end or a crash takes it away from its clients; waits until it
    // has gone.
    bool kill();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_number = -1;
    QString m_error;
};

// Makes `server` the one this process's DISPLAY and XAUTHORITY name, until it ends.
class UsingXServer
{
public:
    explicit UsingXServer(const TcpXServer &server)
        : m_display(qgetenv("DISPLAY")), m_authority(qgetenv("XAUTHORITY"))
    {
        qputenv("DISPLAY", ":" + QByteArray::number(server.number()));
        qputenv("XAUTHORITY", QFile::encodeName(server.authority()));
    }
    ~UsingXServer()
    {
        qputenv("DISPLAY", m_display);
        qputenv("XAUTHORITY", m_authority);
    }
    UsingXServer(const UsingXServer &) = delete;
    UsingXServer &operator=(const UsingXServer &) = delete;

private:
    QByteArray m_display;
    QByteArray m_authority;
};

}  // namespace testutil
