#include "ServiceTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace parlivo;
using testserver::Reply;

namespace {

class UploadTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        recording = dir.filePath("recording_1714550000.wav");
        QFile f(recording);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(audio);
    }

    // Uploads and returns the request the server saw.
    testserver::RecordedRequest upload(const QString &userId, const QString &path, Outcome<NetworkService::UploadResponse> &out)
    {
        service->uploadRecording(userId, path, out.completion());
        EXPECT_TRUE(out.wait());
        return server.requestsTo("upload_sound_text.php").last();
    }

    static QByteArray boundaryOf(const testserver::RecordedRequest &request)
    {
        const QByteArray prefix = "multipart/form-data; boundary=";
        const QByteArray type = request.header("Content-Type");
        EXPECT_TRUE(type.startsWith(prefix)) << type.constData();
        return type.mid(prefix.size());
    }

    static QByteArray timestampOf(const testserver::RecordedRequest &request)
    {
        static const QRegularExpression re("name=\"timestamp\"\r\n\r\n([0-9]+)\r\n");
        return re.match(QString::fromLatin1(request.body)).captured(1).toLatin1();
    }

    QTemporaryDir dir;
    QString recording;
    // WAV-like bytes holding a CR LF, a NUL and a dash pair, which must pass untouched.
    const QByteArray audio = QByteArray("RIFF\x24\0\0\0WAVE\r\n--\0\xff", 18) + QByteArray(1000, '\x7f');
    testutil::LogCapture log;
};

const QRegularExpression kBoundary("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

TEST_F(UploadTest, BodyIsExactlyTheThreeParts)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    Outcome<NetworkService::UploadResponse> out;
    const auto request = upload("42", recording, out);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/Brindlecove/php/upload_sound_text.php");
    EXPECT_FALSE(request.hasHeader("MIME-Version"));
    const QByteArray b = boundaryOf(request);
    EXPECT_TRUE(kBoundary.match(QString::fromLatin1(b)).hasMatch()) << b.constData();
    const QByteArray ts = timestampOf(request);
    EXPECT_EQ(ts.size(), 13);
    EXPECT_GE(ts.toLongLong(), before);
    EXPECT_LE(ts.toLongLong(), after);

    const QByteArray expected = "--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"user_id\"\r\n\r\n" +
                                "42\r\n" +
                                "--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"timestamp\"\r\n\r\n" +
                                ts + "\r\n" +
                                "--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"audio\"; filename=\"recording_1714550000.wav\"\r\n" +
                                "Content-Type: audio/wav\r\n\r\n" +
                                audio + "\r\n" +
                                "--" + b + "--\r\n";
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.header("Content-Length").toLongLong(), expected.size());

    ASSERT_TRUE(out.ok()) << out.errorText().toStdString();
    EXPECT_TRUE(out.value().success);
    EXPECT_EQ(out.value().user_id, "42");
    EXPECT_FALSE(log.contains("⚠️"));
}

TEST_F(UploadTest, UnreadableFileStillSendsIdAndTimestamp)
{
    const QString missing = dir.filePath("recording_gone.wav");
    Outcome<NetworkService::UploadResponse> out;
    const auto request = upload("9123456", missing, out);
    const QByteArray b = boundaryOf(request);
    const QByteArray ts = timestampOf(request);
    EXPECT_EQ(ts.size(), 13);
    EXPECT_EQ(request.body, "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"user_id\"\r\n\r\n" +
                                "9123456\r\n" + "--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"timestamp\"\r\n\r\n" + ts + "\r\n" + "--" + b +
                                "--\r\n");
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().startsWith("⚠️ ")) << log.lines().first().toStdString();
    EXPECT_TRUE(log.lines().first().contains(missing));
    EXPECT_TRUE(log.lines().first().contains("without audio"));
    // The server's reply decides the result.
    ASSERT_TRUE(out.ok());
    EXPECT_FALSE(out.value().success);
    EXPECT_EQ(out.value().message, "No audio file received");
}

TEST_F(UploadTest, ALargeRecordingArrivesWholeAlsoWhenTheRequestIsSentAgain)
{
    // Several megabytes of every byte value, read from the file in many pieces; a 307 makes the client send
    // the body a second time from the start.
    QByteArray large(5 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 131 + i / 977) & 0xff);
    QFile f(recording);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(large);
    f.close();
    Reply redirect = Reply::empty(307);
    redirect.extraHeaders = {{"Location", (server.baseAddress() + "/Brindlecove/php/upload_sound_text.php?again=1").toUtf8()}};
    server.queueReplies("upload_sound_text.php", {redirect});

    Outcome<NetworkService::UploadResponse> out;
    service->uploadRecording("42", recording, out.completion());
    ASSERT_TRUE(out.wait());
    ASSERT_TRUE(out.ok()) << out.errorText().toStdString();
    EXPECT_TRUE(out.value().success);
    const auto requests = server.requestsTo("upload_sound_text.php");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].query, "again=1");
    for (const auto &request : requests) {
        const QByteArray b = boundaryOf(request);
        const QByteArray expected = buildUploadBody("42", QString::fromLatin1(b), timestampOf(request).toLongLong(),
                                                    "recording_1714550000.wav", &large);
        EXPECT_EQ(request.header("Content-Length").toLongLong(), expected.size());
        EXPECT_TRUE(request.body == expected) << "sizes " << request.body.size() << " / " << expected.size();
    }
}

TEST_F(UploadTest, EachUploadHasItsOwnBoundary)
{
    Outcome<NetworkService::UploadResponse> first, second;
    service->uploadRecording("1", recording, first.completion());
    service->uploadRecording("1", recording, second.completion());
    ASSERT_TRUE(first.wait() && second.wait());
    const auto requests = server.requestsTo("upload_sound_text.php");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_NE(boundaryOf(requests[0]), boundaryOf(requests[1]));
    EXPECT_TRUE(requests[0].body.startsWith("--" + boundaryOf(requests[0]) + "\r\n"));
    EXPECT_TRUE(requests[1].body.startsWith("--" + boundaryOf(requests[1]) + "\r\n"));
}

TEST_F(UploadTest, Replies)
{
    using R = NetworkService::UploadResponse;
    struct Case
    {
        QByteArray body;
        std::optional<R> expected;  // null: fails with the decoder's error
        bool decodeErrorLogged;
    };
    const Case cases[] = {
        {R"({"success":true,"sound_id":17,"user_id":"42","file_name":"f","transcribed_text":"t","detected_language":"en","processing_status":"done","error_message":null,"message":"ok"})",
         R{true, 17, "42", "f", "t", "en", "done", std::nullopt, "ok"}, false},
        {R"({"success":false,"message":"Quota exceeded"})",
         R{false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Quota exceeded"}, false},
        {R"({"success":true,"sound_id":"17","user_id":"42","message":"ok","file_name":3})",
         R{true, std::nullopt, "42", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ok"}, true},
        {R"({"success":"true","sound_id":17.0})",
         R{false, 17, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, true},
        {R"({"success":1,"sound_id":1.5,"error_message":"e"})",
         R{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "e", std::nullopt}, true},
        {"[]", std::nullopt, true},
        {"<!DOCTYPE html><html>" + QByteArray(800, 'h') + "</html>", std::nullopt, true},
    };
    for (const Case &c : cases) {
        server.setReply("upload_sound_text.php", Reply::json(c.body));
        log.clear();
        Outcome<R> out;
        service->uploadRecording("42", recording, out.completion());
        ASSERT_TRUE(out.wait());
        EXPECT_EQ(log.lines().value(0), "📥 Upload response: " + QString::fromUtf8(c.body.left(500)));
        EXPECT_EQ(log.lines().size() == 2 && log.lines()[1].startsWith("❌ Upload decode error: "), c.decodeErrorLogged)
            << c.body.constData();
        if (!c.expected) {
            ASSERT_FALSE(out.ok()) << c.body.constData();
            EXPECT_EQ(out.result->error().kind(), ServiceError::Kind::Decoding);
            continue;
        }
        ASSERT_TRUE(out.ok()) << c.body.constData();
        const R &got = out.value();
        const R &want = *c.expected;
        EXPECT_EQ(got.success, want.success) << c.body.constData();
        EXPECT_EQ(got.sound_id, want.sound_id) << c.body.constData();
        EXPECT_EQ(got.user_id, want.user_id) << c.body.constData();
        EXPECT_EQ(got.file_name, want.file_name) << c.body.constData();
        EXPECT_EQ(got.transcribed_text, want.transcribed_text);
        EXPECT_EQ(got.detected_language, want.detected_language);
        EXPECT_EQ(got.processing_status, want.processing_status);
        EXPECT_EQ(got.error_message, want.error_message) << c.body.constData();
        EXPECT_EQ(got.message, want.message) << c.body.constData();
    }
}

TEST(AutoUploadResultLine, ThreeOutcomes)
{
    using R = NetworkService::UploadResponse;
    R accepted;
    accepted.success = true;
    accepted.sound_id = 17;
    EXPECT_EQ(autoUploadResultLine(accepted), "✅ Auto-uploaded transcription: 17");
    accepted.sound_id.reset();
    EXPECT_EQ(autoUploadResultLine(accepted), "✅ Auto-uploaded transcription: 0");
    R refused;
    refused.message = "Quota exceeded";
    EXPECT_EQ(autoUploadResultLine(refused), "⚠️ Upload failed: Quota exceeded");
    refused.message.reset();
    EXPECT_EQ(autoUploadResultLine(refused), "⚠️ Upload failed: Unknown error");
    EXPECT_EQ(autoUploadResultLine(ServiceError(NetworkError::noData())),
              "❌ Upload error: No data received from server");
    EXPECT_EQ(autoUploadResultLine(ServiceError::timedOut()), "❌ Upload error: The request timed out.");
}

}  // namespace
