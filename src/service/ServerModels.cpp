#include "service/ServerModels.h"

#include <QRegularExpression>

namespace parlivo {

Decoded<OpenAppData> decodeOpenAppDataValue(const QJsonValue &value, const QString &path)
{
    ObjectReader r(value, path);
    OpenAppData d;
    d.user_id = r.requiredName("user_id", kMaxIdentifierLength);
    d.user_name = r.optionalString("user_name");
    d.email = r.optionalString("email");
    d.user_type = r.optionalString("user_type");
    d.valid = r.optionalBool("valid");
    return r.finish(d);
}

Decoded<SignupData> decodeSignupDataValue(const QJsonValue &value, const QString &path)
{
    ObjectReader r(value, path);
    SignupData d;
    d.user_id = r.requiredString("user_id");
    d.email = r.requiredName("email", kMaxEmailLength);
    return r.finish(d);
}

Decoded<AuthData> decodeAuthDataValue(const QJsonValue &value, const QString &path)
{
    ObjectReader r(value, path);
    AuthData d;
    d.user_id = r.requiredName("user_id", kMaxIdentifierLength);
    d.user_name = r.optionalName("user_name", kMaxUserNameLength);
    d.email = r.requiredName("email", kMaxEmailLength);
    d.login_count = r.optionalInt("login_count");
    return r.finish(d);
}

Decoded<ChatMessageData> decodeChatMessageDataValue(const QJsonValue &value, const QString &path)
{
    ObjectReader r(value, path);
    ChatMessageData d;
    d.id = r.requiredName("id", kMaxIdentifierLength);
    d.record_id = r.requiredInt("record_id");
    d.message = r.requiredString("message");
    d.is_user = r.requiredBool("is_user");
    d.timestamp = r.requiredString("timestamp");
    d.formatted_time = r.requiredString("formatted_time");
    return r.finish(d);
}

Decoded<ChatHistoryData> decodeChatHistoryDataValue(const QJsonValue &value, const QString &path)
{
    ObjectReader r(value, path);
    ChatHistoryData d;
    d.messages = r.requiredArray<ChatMessageData>("messages", decodeChatMessageDataValue);
    d.total_records = r.requiredInt("total_records");
    d.limit = r.requiredInt("limit");
    d.offset = r.requiredInt("offset");
    d.has_more = r.requiredBool("has_more");
    return r.finish(d);
}

Decoded<CloudRecording> decodeCloudRecordingValue(const QJsonValue &value, const QString &path)
{
    ObjectReader r(value, path);
    CloudRecording d;
    d.sound_id = r.requiredInt("sound_id");
    d.user_id = r.requiredString("user_id");
    d.file_name = r.optionalString("file_name");
    d.original_filename = r.optionalString("original_filename");
    d.file_size = r.optionalInt("file_size");
    d.duration_seconds = r.optionalDouble("duration_seconds");
    d.translate_text = r.optionalString("translate_text");
    d.detected_language = r.optionalString("detected_language");
    d.processing_status = r.optionalString("processing_status");
    d.error_message = r.optionalString("error_message");
    d.created_at = r.optionalString("created_at");
    d.updated_at = r.optionalString("updated_at");
    return r.finish(d);
}

Decoded<APIResponse<OpenAppData>> decodeOpenAppResponse(const QByteArray &body)
{
    return decodeAPIResponse<OpenAppData>(body, decodeOpenAppDataValue);
}

Decoded<APIResponse<SignupData>> decodeSignupResponse(const QByteArray &body)
{
    return decodeAPIResponse<SignupData>(body, decodeSignupDataValue);
}

Decoded<APIResponse<AuthData>> decodeAuthResponse(const QByteArray &body)
{
    return decodeAPIResponse<AuthData>(body, decodeAuthDataValue);
}

Decoded<ChatResponse> decodeChatResponse(const QByteArray &body)
{
    const Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    ObjectReader r(object.value(), {});
    ChatResponse d;
    d.success = r.requiredBool("success");
    d.reply = r.optionalString("reply");
    d.error = r.optionalString("error");
    d.record_id = r.optionalInt("record_id");
    return r.finish(d);
}

Decoded<ChatHistoryResponse> decodeChatHistoryResponse(const QByteArray &body)
{
    const Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    ObjectReader r(object.value(), {});
    ChatHistoryResponse d;
    d.success = r.requiredBool("success");
    d.data = r.optionalObject<ChatHistoryData>("data", decodeChatHistoryDataValue);
    d.error = r.optionalString("error");
    return r.finish(d);
}

Decoded<IssueReportResponse> decodeIssueReportResponse(const QByteArray &body)
{
    const Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    ObjectReader r(object.value(), {});
    IssueReportResponse d;
    d.success = r.requiredBool("success");
    d.message = r.optionalString("message");
    if (r.failed())
        return r.error();
    // report_id: a string, else an integer in decimal, else absent; it never fails the body.
    const QJsonValue id = object.value().value("report_id");
    if (id.isString())
        d.report_id = id.toString();
    else if (const std::optional<qint64> n = integralValue(id))
        d.report_id = QString::number(*n);
    return d;
}

Decoded<CloudRecording> decodeCloudRecording(const QByteArray &body)
{
    const Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    return decodeCloudRecordingValue(object.value(), {});
}

QStringList CloudRecording::dateFormatters()
{
    return {"yyyy-MM-dd HH:mm:ss.SSS", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ss.SSSZ",
            "yyyy-MM-dd'T'HH:mm:ssZ"};
}

std::optional<QDateTime> CloudRecording::createdDate() const
{
    if (!created_at)
        return std::nullopt;
    return parseServerDate(*created_at);
}

std::optional<QDateTime> parseServerDate(const QString &text)
{
    // One expression per pattern of dateFormatters(), tried in the same order; each must match the whole
    // text. Fractions of a second may carry more digits than milliseconds (they are cut); a zone is
    // +HHMM, +HH:MM or Z.
    static const QString day = R"((\d{4})-(\d{2})-(\d{2}))";
    static const QString time = R"((\d{2}):(\d{2}):(\d{2}))";
    static const QString fraction = R"(\.(\d{1,9}))";
    static const QString zone = R"((Z|[+-]\d{2}:?\d{2}))";
    static const QRegularExpression patterns[] = {
        QRegularExpression("^" + day + " " + time + fraction + "$"),
        QRegularExpression("^" + day + " " + time + "()$"),
        QRegularExpression("^" + day + "T" + time + fraction + zone + "$"),
        QRegularExpression("^" + day + "T" + time + "()" + zone + "$"),
    };
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            continue;
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QString fractionDigits = m.captured(7);
        const int ms = fractionDigits.isEmpty() ? 0 : (fractionDigits + "00").left(3).toInt();
        const QTime clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        if (!date.isValid() || !clock.isValid())
            continue;
        const QString zoneText = m.captured(8);
        if (zoneText.isEmpty())
            return QDateTime(date, clock, Qt::LocalTime);
        int offset = 0;
        if (zoneText != "Z") {
            const QString digits = QString(zoneText).remove(':');
            const int hours = digits.mid(1, 2).toInt();
            const int minutes = digits.mid(3, 2).toInt();
            if (hours > 23 || minutes > 59)
                continue;
            offset = (hours * 3600 + minutes * 60) * (digits.startsWith('-') ? -1 : 1);
        }
        return QDateTime(date, clock, Qt::OffsetFromUTC, offset);
    }
    return std::nullopt;
}

}  // namespace parlivo
