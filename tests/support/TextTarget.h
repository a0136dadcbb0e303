#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testutil {

// A window of another application with a focused text field (tests/fixtures/text_targets), driven over its
// standard input and output.
class TextTarget
{
public:
    enum class Toolkit { qt, gtk };

    // extraEnv entries are "NAME=value"; "NAME=" removes NAME.
    TextTarget(Toolkit toolkit, const QStringList &arguments = {}, const QStringList &extraEnv = {});
    ~TextTarget();

    // Waits for the window to be shown; false when the program did not start.
    bool waitReady(int timeoutMs = 10000);
    qulonglong windowId() const { return m_windowId; }
    qint64 pid() const { return m_process.processId(); }

    // The field's value and caret as last reported.
    QString value() const { return m_value; }
    int caret() const { return m_caret; }
    // Every value the field reported, oldest first.
    const QStringList &valuesSeen() const { return m_values; }
    bool waitForValue(const QString &value, int timeoutMs = 5000);

    void setValue(const QString &value, int selectionStart, int selectionEnd);
    // The clipboard, or (Qt only) the PRIMARY selection.
    enum class Selection { clipboard, primary };
    void copy(const QJsonObject &formats, Selection selection = Selection::clipboard);
    QJsonObject clipboard(Selection selection = Selection::clipboard);
    // The same with any bytes (Qt only); clipboardBytes() is empty when no answer came in timeoutMs.
    void copyBytes(const QMap<QString, QByteArray> &formats, Selection selection = Selection::clipboard);
    QMap<QString, QByteArray> clipboardBytes(Selection selection = Selection::clipboard, int timeoutMs = 3000);
    // Stops the program's main thread for ms milliseconds, from when this returns (Qt only).
    void hang(int ms);
    // Whether the program has come back from its last hang().
    bool waitAwake(int timeoutMs);
    // Gives the window the X input focus and moves the field's focus away and back; false when the field did
    // not report having it again.
    bool focus();

private:
    void send(const QJsonArray &message);
    void readLines();
    bool waitFor(const QString &kind, int timeoutMs, qsizetype from);

    QProcess m_process;
    QString m_value;
    QStringList m_values;
    int m_caret = -1;
    qulonglong m_windowId = 0;
    QList<QJsonArray> m_messages;
    qsizetype m_awakeFrom = 0;
};

}  // namespace testutil
