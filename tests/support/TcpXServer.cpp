#include "support/TcpXServer.h"

#include "support/TestUtil.h"

#include <QProcessEnvironment>
#include <QRandomGenerator>

namespace testutil {

namespace {

QString runXauth(const QStringList &arguments)
{
    QProcess xauth;
    xauth.setProcessChannelMode(QProcess::MergedChannels);
    xauth.start("xauth", arguments);
    if (!xauth.waitForFinished(10000))
        return "xauth did not run: " + xauth.errorString();
    if (xauth.exitStatus() != QProcess::NormalExit || xauth.exitCode() != 0)
        return "xauth failed: " + QString::fromUtf8(xauth.readAll());
    return {};
}

}  // namespace

TcpXServer::TcpXServer()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString cookie = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    // The server takes every cookie in its file, whatever display the entry names.
    m_error = runXauth({"-f", m_dir.filePath("server"), "add", ":0", "MIT-MAGIC-COOKIE-1", cookie});
    if (!m_error.isEmpty())
        return;

    // It writes the display number it took to descriptor 1. Without -noreset it starts over each time its last
    // client leaves (the probe below), and a client connecting meanwhile is cut off.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start("Xvfb", {"-displayfd", "1", "-listen", "tcp", "-noreset", "-auth", m_dir.filePath("server"),
                             "-screen", "0", "1600x1000x24"});
    QByteArray out;
    waitUntil(
        [&] {
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        15000);
    bool ok = false;
    m_number = out.trimmed().toInt(&ok);
    if (!ok) {
        m_error = "Xvfb did not start: " + QString::fromUtf8(out + m_process.readAllStandardError());
        return;
    }
    // Clients reaching it through the local socket, "localhost" or 127.0.0.1 all look up the local entry.
    m_error = runXauth({"-f", authority(), "add", QString(":%1").arg(m_number), "MIT-MAGIC-COOKIE-1", cookie});
    if (!m_error.isEmpty())
        return;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString("127.0.0.1:%1").arg(m_number));
    env.insert("XAUTHORITY", authority());
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("xdotool", {"getdisplaygeometry"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        m_error = "Xvfb does not answer through TCP: " + QString::fromUtf8(probe.readAll());
}

bool TcpXServer::kill()
{
    m_process.kill();
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(busyMachineMs(5000));
}

TcpXServer::~TcpXServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

}  // namespace testutil
