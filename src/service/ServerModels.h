#pragma once

#include "service/JsonDecoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The JSON bodies of the service's web server. Member names equal the JSON keys (snake_case, compared
// case-sensitively); keys a model does not name are ignored. Decoders are free functions taking the body's
// bytes (decodeXxx) or one JSON value with its path inside the body (decodeXxxValue).

namespace parlivo {

// The longest names and identifiers taken from the server (UTF-16 units); a reply with a longer one fails
// to decode. They are stored, shown and put into addresses.
constexpr qsizetype kMaxIdentifierLength = 256;  // user ids, message ids
constexpr qsizetype kMaxUserNameLength = 256;
constexpr qsizetype kMaxEmailLength = 320;       // the longest address mail allows: 64 + "@" + 255

// Envelope of the four account endpoints.
template<class T>
struct APIResponse
{
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> error;
    std::optional<T> data;
};

// data of "open_app.php".
struct OpenAppData
{
    QString user_id;
    std::optional<QString> user_name;
    std::optional<QString> email;
    std::optional<QString> user_type;
    std::optional<bool> valid;
};

// data of "signup.php".
struct SignupData
{
    QString user_id;
    QString email;
};

// data of "email_login.php" and "verify_email.php".
struct AuthData
{
    QString user_id;
    std::optional<QString> user_name;
    QString email;
    std::optional<qint64> login_count;
};

// Body of "chat_qwen.php" (no envelope); also the local model's chat reply.
struct ChatResponse
{
    bool success = false;
    std::optional<QString> reply;
    std::optional<QString> error;
    std::optional<qint64> record_id;
};

struct ChatMessageData
{
    QString id;
    qint64 record_id = 0;
    QString message;
    bool is_user = false;
    QString timestamp;
    QString formatted_time;
};

// One page of chat history.
struct ChatHistoryData
{
    QList<ChatMessageData> messages;
    qint64 total_records = 0;
    qint64 limit = 0;
    qint64 offset = 0;
    bool has_more = false;
};

// Body of "get_chat_ai_history.php" (no envelope).
struct ChatHistoryResponse
{
    bool success = false;
    std::optional<ChatHistoryData> data;
    std::optional<QString> error;
};

// Body of "user_issue_report.php" (no envelope). report_id arrives as a string or an integer.
struct IssueReportResponse
{
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> report_id;
};

// A recording kept on the server, identified by sound_id.
struct CloudRecording
{
    qint64 sound_id = 0;
    QString user_id;
    std::optional<QString> file_name;
    std::optional<QString> original_filename;
    std::optional<qint64> file_size;
    std::optional<double> duration_seconds;
    std::optional<QString> translate_text;
    std::optional<QString> detected_language;
    std::optional<QString> processing_status;
    std::optional<QString> error_message;
    std::optional<QString> created_at;
    std::optional<QString> updated_at;

    qint64 id() const { return sound_id; }
    // created_at read with the first of dateFormatters() that matches it whole; absent when none does.
    std::optional<QDateTime> createdDate() const;
    // The four accepted date patterns, in the order they are tried.
    static QStringList dateFormatters();
};

// Reads a server date with the patterns of CloudRecording::dateFormatters(); a text without a zone is
// local time.
std::optional<QDateTime> parseServerDate(const QString &text);

Decoded<OpenAppData> decodeOpenAppDataValue(const QJsonValue &value, const QString &path = {});
Decoded<SignupData> decodeSignupDataValue(const QJsonValue &value, const QString &path = {});
Decoded<AuthData> decodeAuthDataValue(const QJsonValue &value, const QString &path = {});
Decoded<ChatMessageData> decodeChatMessageDataValue(const QJsonValue &value, const QString &path = {});
Decoded<ChatHistoryData> decodeChatHistoryDataValue(const QJsonValue &value, const QString &path = {});
Decoded<CloudRecording> decodeCloudRecordingValue(const QJsonValue &value, const QString &path = {});

template<class T>
Decoded<APIResponse<T>> decodeAPIResponse(
    const QByteArray &body, const std::function<Decoded<T>(const QJsonValue &, const QString &)> &decodeData)
{
    const Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    ObjectReader r(object.value(), {});
    APIResponse<T> response;
    response.success = r.requiredBool("success");
    response.message = r.optionalString("message");
    response.error = r.optionalString("error");
    response.data = r.optionalObject<T>("data", decodeData);
    return r.finish(response);
}

Decoded<APIResponse<OpenAppData>> decodeOpenAppResponse(const QByteArray &body);
Decoded<APIResponse<SignupData>> decodeSignupResponse(const QByteArray &body);
Decoded<APIResponse<AuthData>> decodeAuthResponse(const QByteArray &body);
Decoded<ChatResponse> decodeChatResponse(const QByteArray &body);
Decoded<ChatHistoryResponse> decodeChatHistoryResponse(const QByteArray &body);
Decoded<IssueReportResponse> decodeIssueReportResponse(const QByteArray &body);
Decoded<CloudRecording> decodeCloudRecording(const QByteArray &body);

}  // namespace parlivo
