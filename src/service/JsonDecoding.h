#pragma once

#include "service/Expected.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace parlivo {

// Why a server body could not be turned into a model.
struct DecodeError
{
    enum class Kind { DataCorrupted, KeyNotFound, ValueNotFound, TypeMismatch };
    Kind kind = Kind::DataCorrupted;
    QString codingPath;  // where the problem is, e.g. "data.messages[0].id"; empty for the body itself
    QString detail;      // what went wrong

    // One-line textual form, e.g. `keyNotFound at data.has_more: no value for key "has_more"`.
    QString text() const;
};

template<class T>
using Decoded = Expected<T, DecodeError>;

// A JSON number with an integral value that fits in 64 bits (42 and 42.0 both give 42).
std::optional<qint64> integralValue(const QJsonValue &value);

// Parses a body that must hold a JSON object.
Decoded<QJsonObject> parseJsonObject(const QByteArray &body);

// Reads the members of one JSON object by the model rules: a required member needs its key with a non-null
// value of the right JSON type; an optional member may be missing or null (absent) but a value of another
// type fails. After the first failure every further read is skipped and that failure is kept.
class ObjectReader
{
public:
    ObjectReader(const QJsonValue &value, QString path);

    QString requiredString(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    // The same for a name or identifier: a text longer than `maxLength` UTF-16 units fails.
    QString requiredName(const QString &key, qsizetype maxLength);
    std::optional<QString> optionalName(const QString &key, qsizetype maxLength);
    bool requiredBool(const QString &key);
    std::optional<bool> optionalBool(const QString &key);
    qint64 requiredInt(const QString &key);
    std::optional<qint64> optionalInt(const QString &key);
    std::optional<double> optionalDouble(const QString &key);

    template<class T>
    std::optional<T> optionalObject(const QString &key,
                                    const std::function<Decoded<T>(const QJsonValue &, const QString &)> &decode)
    {
        const QJsonValue v = member(key, false);
        if (failed() || v.isUndefined() || v.isNull())
            return std::nullopt;
        Decoded<T> nested = decode(v, childPath(key));
        if (!nested.ok()) {
            m_error = nested.error();
            return std::nullopt;
        }
        return nested.value();
    }

    template<class T>
    QList<T> requiredArray(const QString &key,
                           const std::function<Decoded<T>(const QJsonValue &, const QString &)> &decode)
    {
        const QJsonValue v = member(key, true);
        if (failed())
            return {};
        if (!v.isArray()) {
            fail(DecodeError::Kind::TypeMismatch, key, "expected an array");
            return {};
        }
        QList<T> out;
        const QJsonArray array = v.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            Decoded<T> element = decode(array.at(i), childPath(key) + QString("[%1]").arg(i));
            if (!element.ok()) {
                m_error = element.error();
                return {};
            }
            out.append(element.value());
        }
        return out;
    }

    bool failed() const { return m_error.has_value(); }
    const DecodeError &error() const { return *m_error; }

    // The model when every read succeeded, else the first failure.
    template<class T>
    Decoded<T> finish(T model) const
    {
        if (m_error)
            return *m_error;
        return model;
    }

private:
    QJsonValue member(const QString &key, bool required);
    std::optional<QString> optionalStringImpl(const QString &key, bool required);
    std::optional<QString> boundedString(const QString &key, bool required, qsizetype maxLength);
    std::optional<bool> optionalBoolImpl(const QString &key, bool required);
    std::optional<qint64> optionalIntImpl(const QString &key, bool required);
    QString childPath(const QString &key) const;
    void fail(DecodeError::Kind kind, const QString &key, const QString &detail);

    QJsonObject m_object;
    QString m_path;
    std::optional<DecodeError> m_error;
};

}  // namespace parlivo
