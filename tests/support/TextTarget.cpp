/*
 * Drives a fixture program over a line protocol: each request is a compact JSON array on its
 * stdin, each reply a JSON array line on stdout whose first element names its kind. readLines runs
 * on readyRead, appends every reply to m_messages, and updates the field's value, caret and window
 * id. Requests record m_messages.size() before sending, and waitFor scans only from there, so an
 * older reply of the same kind is not taken for a new one. Every wait pumps the event loop, which
 * is what delivers readyRead.
 */
#include "support/TextTarget.h"

#include "support/TestUtil.h"

#include <QJsonDocument>
#include <QProcessEnvironment>


namespace testutil {

TextTarget::TextTarget(Toolkit toolkit, const QStringList &arguments, const QStringList &extraEnv)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so the fixture picks its own platform, not the offscreen one the test run set.
    env.remove("QT_QPA_PLATFORM");
    for (const QString &entry : extraEnv) {
        const qsizetype eq = entry.indexOf('=');
        // Splits at the first '=': "A=b=c" sets A to "b=c", and "A=" removes A.
        const QString name = entry.left(eq), value = entry.mid(eq + 1);
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    m_process.setProcessEnvironment(env);
    // stderr passes through to the test's output; stdout carries only the protocol.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    if (toolkit == Toolkit::qt)
        m_process.start(fixtureProgram("qt_text_target"), arguments);
    else
        // The system's interpreter: that is where python3-gi is installed.
        m_process.start("/usr/bin/python3", QStringList{fixtureProgram("gtk_text_target.py")} + arguments);
}

TextTarget::~TextTarget()
{
    // Asks the program to quit first, and kills it only if it has not ended within 2 s.
    if (m_process.state() != QProcess::NotRunning) {
        send({"quit"});
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool TextTarget::waitReady(int timeoutMs)
{
    if (!m_process.waitForStarted(busyMachineMs(timeoutMs)))
        return false;
    // Scans from 0, so a "ready" that came in before this call still counts.
    return waitFor("ready", timeoutMs, 0);
}

bool TextTarget::waitForValue(const QString &value, int timeoutMs)
{
    return waitUntil([&] { return m_value == value; }, timeoutMs);
}

void TextTarget::setValue(const QString &value, int selectionStart, int selectionEnd)
{
    send({"set", value, selectionStart, selectionEnd});
    // The result is not returned; this waits up to 3 s (stretched) for the field to echo the new
    // value.
    waitUntil([&] { return m_value == value; }, 3000);
}

namespace {

QString selectionName(TextTarget::Selection selection)
{
    // Selection::primary is sent as "selection"; anything else as "clipboard".
    return selection == TextTarget::Selection::primary ? "selection" : "clipboard";
}

}  // namespace

void TextTarget::copy(const QJsonObject &formats, Selection selection)
{
    const qsizetype from = m_messages.size();
    send({"copy", formats, selectionName(selection)});
    waitFor("copied", 3000, from);
}

QJsonObject TextTarget::clipboard(Selection selection)
{
    const qsizetype from = m_messages.size();
    send({"clipboard", selectionName(selection)});
    if (!waitFor("clipboard", 3000, from))
        return {};
    return m_messages.last().at(1).toObject();
}

void TextTarget::copyBytes(const QMap<QString, QByteArray> &formats, Selection selection)
{
    QJsonObject encoded;
    // Bytes travel as base64 text so any binary content fits in a JSON string; clipboardBytes
    // decodes them the same way.
    for (auto it = formats.begin(); it != formats.end(); ++it)
        encoded.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    const qsizetype from = m_messages.size();
    send({"copybytes", encoded, selectionName(selection)});
    waitFor("copied", 10000, from);
}

QMap<QString, QByteArray> TextTarget::clipboardBytes(Selection selection, int timeoutMs)
{
    const qsizetype from = m_messages.size();
    send({"clipboardbytes", selectionName(selection)});
    QMap<QString, QByteArray> out;
    if (!waitFor("clipboardbytes", timeoutMs, from))
        return out;
    const QJsonObject formats = m_messages.last().at(1).toObject();
    for (auto it = formats.begin(); it != formats.end(); ++it)
        out.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    return out;
}

void TextTarget::hang(int ms)
{
    // Stored so waitAwake looks only for the "awake" sent after this hang.
    m_awakeFrom = m_messages.size();
    send({"hang", ms});
    waitFor("hanging", 3000, m_awakeFrom);
}

bool TextTarget::waitAwake(int timeoutMs)
{
    return waitFor("awake", timeoutMs, m_awakeFrom);
}

bool TextTarget::focus()
{
    // Sets the X focus and waits for it (--sync) before asking the field to take focus again.
    QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(m_windowId)});
    const qsizetype from = m_messages.size();
    send({"focus"});
    return waitFor("focused", 5000, from);
}

void TextTarget::send(const QJsonArray &message)
{
    // Compact JSON has no line breaks, so each message is exactly one line for the program to
    // read.
    m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    m_process.waitForBytesWritten(1000);
}

void TextTarget::readLines()
{
    while (m_process.canReadLine()) {
        // canReadLine ensures only complete lines are parsed; a partial line waits for the next
        // readyRead.
        const QJsonArray message = QJsonDocument::fromJson(m_process.readLine()).array();
        const QString kind = message.at(0).toString();
        if (kind == "text") {
            m_value = message.at(1).toString();
            m_values << m_value;
            m_caret = message.at(2).toInt();
        } else if (kind == "ready") {
            // The window id arrives as a JSON number, which is read as a double and converted.
            m_windowId = qulonglong(message.at(1).toDouble());
        }
        m_messages.append(message);
    }
}

bool TextTarget::waitFor(const QString &kind, int timeoutMs, qsizetype from)
{
    return waitUntil(
        [&] {
            // Messages before `from` are skipped, so only replies after the request are matched.
            for (qsizetype i = from; i < m_messages.size(); ++i)
                if (m_messages.at(i).at(0).toString() == kind)
                    return true;
            return false;
        },
        timeoutMs);
}

}  // namespace testutil
