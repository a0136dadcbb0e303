#include "service/JsonDecoding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace parlivo {

namespace {

QString kindName(DecodeError::Kind kind)
{
    switch (kind) {
    case DecodeError::Kind::DataCorrupted: return "dataCorrupted";
    case DecodeError::Kind::KeyNotFound: return "keyNotFound";
    case DecodeError::Kind::ValueNotFound: return "valueNotFound";
    case DecodeError::Kind::TypeMismatch: return "typeMismatch";
    }
    return {};
}

QString jsonTypeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a string";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Undefined: return "nothing";
    }
    return {};
}

}  // namespace

QString DecodeError::text() const
{
    QString out = kindName(kind);
    if (!codingPath.isEmpty())
        out += " at " + codingPath;
    return out + ": " + detail;
}

std::optional<qint64> integralValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Integers that fit are kept exactly by the parser; doubles count when they hold a whole number.
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(d);
}

Decoded<QJsonObject> parseJsonObject(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return DecodeError{DecodeError::Kind::DataCorrupted, {},
                           QString("the body is not valid JSON (%1 at offset %2)")
                               .arg(parseError.errorString())
                               .arg(parseError.offset)};
    if (!doc.isObject())
        return DecodeError{DecodeError::Kind::TypeMismatch, {},
                           QString("expected an object, found %1").arg(doc.isArray() ? "an array" : "a scalar")};
    return doc.object();
}

ObjectReader::ObjectReader(const QJsonValue &value, QString path) : m_path(std::move(path))
{
    if (value.isObject())
        m_object = value.toObject();
    else
        m_error = DecodeError{DecodeError::Kind::TypeMismatch, m_path,
                              "expected an object, found " + jsonTypeName(value)};
}

QString ObjectReader::childPath(const QString &key) const
{
    return m_path.isEmpty() ? key : m_path + "." + key;
}

void ObjectReader::fail(DecodeError::Kind kind, const QString &key, const QString &detail)
{
    if (!m_error)
        m_error = DecodeError{kind, childPath(key), detail};
}

QJsonValue ObjectReader::member(const QString &key, bool required)
{
    if (failed())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue v = m_object.value(key);
    if (required && v.isUndefined())
        fail(DecodeError::Kind::KeyNotFound, key, QString("no value for key \"%1\"").arg(key));
    else if (required && v.isNull())
        fail(DecodeError::Kind::ValueNotFound, key, QString("\"%1\" is null").arg(key));
    return v;
}

QString ObjectReader::requiredString(const QString &key)
{
    return optionalStringImpl(key, true).value_or(QString());
}

std::optional<QString> ObjectReader::optionalString(const QString &key)
{
    return optionalStringImpl(key, false);
}

std::optional<QString> ObjectReader::optionalStringImpl(const QString &key, bool required)
{
    const QJsonValue v = member(key, required);
    if (failed() || v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        fail(DecodeError::Kind::TypeMismatch, key, "expected a string, found " + jsonTypeName(v));
        return std::nullopt;
    }
    return v.toString();
}

QString ObjectReader::requiredName(const QString &key, qsizetype maxLength)
{
    return boundedString(key, true, maxLength).value_or(QString());
}

std::optional<QString> ObjectReader::optionalName(const QString &key, qsizetype maxLength)
{
    return boundedString(key, false, maxLength);
}

std::optional<QString> ObjectReader::boundedString(const QString &key, bool required, qsizetype maxLength)
{
    std::optional<QString> text = optionalStringImpl(key, required);
    if (text && text->size() > maxLength) {
        fail(DecodeError::Kind::DataCorrupted, key,
             QString("longer than %1 characters (%2)").arg(maxLength).arg(text->size()));
        return std::nullopt;
    }
    return text;
}

bool ObjectReader::requiredBool(const QString &key)
{
    return optionalBoolImpl(key, true).value_or(false);
}

std::optional<bool> ObjectReader::optionalBool(const QString &key)
{
    return optionalBoolImpl(key, false);
}

std::optional<bool> ObjectReader::optionalBoolImpl(const QString &key, bool required)
{
    const QJsonValue v = member(key, required);
    if (failed() || v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool()) {
        fail(DecodeError::Kind::TypeMismatch, key, "expected a boolean, found " + jsonTypeName(v));
        return std::nullopt;
    }
    return v.toBool();
}

qint64 ObjectReader::requiredInt(const QString &key)
{
    return optionalIntImpl(key, true).value_or(0);
}

std::optional<qint64> ObjectReader::optionalInt(const QString &key)
{
    return optionalIntImpl(key, false);
}

std::optional<qint64> ObjectReader::optionalIntImpl(const QString &key, bool required)
{
    const QJsonValue v = member(key, required);
    if (failed() || v.isUndefined() || v.isNull())
        return std::nullopt;
    const std::optional<qint64> n = integralValue(v);
    if (!n) {
        fail(DecodeError::Kind::TypeMismatch, key,
             v.isDouble() ? QString("expected an integer, found %1").arg(v.toDouble())
                          : "expected an integer, found " + jsonTypeName(v));
        return std::nullopt;
    }
    return n;
}

std::optional<double> ObjectReader::optionalDouble(const QString &key)
{
    const QJsonValue v = member(key, false);
    if (failed() || v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble()) {
        fail(DecodeError::Kind::TypeMismatch, key, "expected a number, found " + jsonTypeName(v));
        return std::nullopt;
    }
    return v.toDouble();
}

}  // namespace parlivo
