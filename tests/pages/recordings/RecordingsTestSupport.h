#pragma once

// A recordings store in a temporary Documents folder, fed by the fake microphone, with a clock the test
// sets: recordings are dated by the clock when they stop.

#include "dictation/AudioRecorder.h"
#include "dictation/WhisperTranscriber.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"
#include "support/FakeAudio.h"
#include "support/TestUtil.h"

#include <QProcessEnvironment>
#include <QSettings>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include <memory>
#include <optional>

namespace recordingstest {

// Receives the "mailto:" addresses QDesktopServices is asked to open. The handler is any object with a
// method taking a QUrl: a text browser's anchorClicked signal, which a spy records.
struct MailCatcher
{
    QTextBrowser receiver;
    QSignalSpy spy{&receiver, &QTextBrowser::anchorClicked};
    MailCatcher() { QDesktopServices::setUrlHandler("mailto", &receiver, "anchorClicked"); }
    ~MailCatcher() { QDesktopServices::unsetUrlHandler("mailto"); }
    QList<QUrl> urls() const
    {
        QList<QUrl> list;
        for (const QList<QVariant> &call : spy)
            list << call.at(0).toUrl();
        return list;
    }
};

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// The file beside a recording with another extension ("txt", "segments").
inline QString sidePath(const QString &audio, const QString &extension)
{
    return audio.left(audio.lastIndexOf('.') + 1) + extension;
}

struct Store
{
    QTemporaryDir docs;
    testutil::FakeAudioInput input;
    testutil::FakeAudioOutput output;
    QDateTime clock = QDateTime::currentDateTime();
    std::unique_ptr<AudioRecorder> recorder;

    Store() { reopen(); }

    // A new recorder over the same folder, as at the next start of the app.
    void reopen()
    {
        recorder.reset();
        recorder = std::make_unique<AudioRecorder>(&input, &output, docs.path(), [this] { return clock; });
    }

    // Records `seconds` of sound stopped at `when`; stores `text` as its transcription when given.
    QString record(const QDateTime &when, double seconds = 0.5, std::optional<QString> text = {})
    {
        clock = when;
        recorder->startRecording();
        input.pushConstant(2000, int(seconds * 16000));
        recorder->stopRecording();
        const QString path = recorder->currentRecordingURL();
        if (text)
            recorder->saveTranscription(*text, path);
        return path;
    }

    QString metadataPath(const QString &audio) const
    {
        return recorder->metadataDirectory() + "/" + QFileInfo(audio).completeBaseName() + ".json";
    }

    QJsonObject metadata(const QString &audio) const
    {
        return QJsonDocument::fromJson(readFile(metadataPath(audio))).object();
    }

    AudioRecorder::Recording recordingAt(const QString &path) const
    {
        for (const AudioRecorder::Recording &r : recorder->recordings())
            if (r.url == path)
                return r;
        return {};
    }
};

// Everything the recordings pages work with: the store, a transcriber running the fake whisper-cli, the
// settings store, and a session and network client talking to the test service server.
struct Services : Store
{
    QTemporaryDir dir;
    testserver::TestServiceServer server;
    std::unique_ptr<WhisperTranscriber> transcriber;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<NetworkService> network;
    std::unique_ptr<UserSession> session;

    // `userId` empty: the session's request for an id is left unanswered, so none is known.
    explicit Services(const QString &userId = "9123456")
    {
        clearFakeWhisper();
        QDir(dir.path()).mkpath("resources/bin");
        QDir(dir.path()).mkpath("resources/models");
        QFile::link(testutil::fixtureProgram("fake-whisper-cli"), dir.path() + "/resources/bin/whisper-cli");
        writeFile(dir.path() + "/resources/models/ggml-small.bin", "not really a model");
        transcriber = std::make_unique<WhisperTranscriber>(dir.path() + "/resources", [] { return QString("auto"); });
        settings = std::make_unique<SettingsManager>(
            std::make_unique<QSettings>(dir.path() + "/settings.ini", QSettings::IniFormat));
        server.listen();
        network = std::make_unique<NetworkService>(server.baseAddress());
        auto store = std::make_unique<QSettings>(dir.path() + "/session.ini", QSettings::IniFormat);
        if (userId.isEmpty())
            server.setReply("open_app.php", testserver::Reply::stall());
        else
            store->setValue("userId", userId);
        session = std::make_unique<UserSession>(std::move(store), *network);
    }
    ~Services() { clearFakeWhisper(); }

    static void clearFakeWhisper()
    {
        for (const QString &name : QProcessEnvironment::systemEnvironment().keys())
            if (name.startsWith("FAKE_WHISPER_"))
                qunsetenv(name.toUtf8().constData());
    }
};

// The share menu a test opened, while it shows.
inline QMenu *openShareMenu()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->objectName() == "shareMenu" && menu->isVisible())
            return menu;
    return nullptr;
}

// Runs the deletions asked for with deleteLater (an event loop of the test does not).
inline bool deletedSoon(const QPointer<QObject> &object)
{
    return testutil::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return object.isNull();
        },
        2000);
}

}  // namespace recordingstest
