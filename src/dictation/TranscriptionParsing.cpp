#include "dictation/TranscriptionParsing.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <cmath>

namespace transcription {

QString whisperLanguageArgument(const QString &code)
{
    if (code == QLatin1String("auto"))
        return code;
    if (code.contains(u'-')) {
        const QStringList pieces = code.split(u'-', Qt::SkipEmptyParts);
        return pieces.isEmpty() ? code : pieces.first();
    }
    return code;
}

bool containsCJK(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF)
            || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF))
            return true;
    }
    return false;
}

namespace {
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Reads a decimal number; anything else is 0.
double numberOrZero(QStringView piece)
{
    bool ok = false;
    const double value = piece.toDouble(&ok);
    return ok ? value : 0.0;
}
}  // namespace

QString trimHorizontal(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

namespace {
// The trimmed line when it counts as timed: starts with "[", holds "-->" and "]".
std::optional<QString> timedLine(const QString &rawLine)
{
    const QString line = trimHorizontal(rawLine);
    if (!line.startsWith(u'[') || !line.contains(QLatin1String("-->")) || !line.contains(u']'))
        return std::nullopt;
    return line;
}
}  // namespace

std::optional<QString> timedLineText(const QString &rawLine)
{
    const std::optional<QString> line = timedLine(rawLine);
    if (!line)
        return std::nullopt;
    const QString text = trimHorizontal(line->mid(line->indexOf(u']') + 1));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QStringList timedTexts(const QString &output)
{
    QStringList texts;
    for (const QString &line : splitLines(output)) {
        if (const auto text = timedLineText(line))
            texts << *text;
    }
    return texts;
}

QString joinTexts(const QStringList &texts)
{
    if (texts.isEmpty())
        return QString();
    return texts.join(containsCJK(texts.first()) ? QString() : QStringLiteral(" "));
}

QString leftCharacters(const QString &text, int n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype pos = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        pos = next;
        ++count;
    }
    return text.left(pos);
}

int characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

double parseTimestamp(const QString &time)
{
    const QStringList parts = time.split(u':');
    if (parts.size() != 3)
        return 0;
    const double hours = numberOrZero(parts[0]);
    const double minutes = numberOrZero(parts[1]);
    const QStringList secondParts = parts[2].split(u'.');
    const double seconds = numberOrZero(secondParts[0]);
    const double fraction = secondParts.size() > 1 ? numberOrZero(secondParts[1]) / 1000.0 : 0.0;
    return hours * 3600 + minutes * 60 + seconds + fraction;
}

QList<Segment> parseSegments(const QString &output)
{
    QList<Segment> segments;
    for (const QString &rawLine : splitLines(output)) {
        const std::optional<QString> line = timedLine(rawLine);
        if (!line)
            continue;
        const qsizetype close = line->indexOf(u']');
        const QStringList times = line->mid(1, close - 1).split(QStringLiteral(" --> "));
        if (times.size() != 2)
            continue;
        const QString text = trimHorizontal(line->mid(close + 1));
        if (text.isEmpty())
            continue;
        segments.append({text, parseTimestamp(times[0]), parseTimestamp(times[1])});
    }
    return segments;
}

QString segmentsPath(const QString &audioPath)
{
    const QFileInfo info(audioPath);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? audioPath : audioPath.left(audioPath.size() - suffix.size() - 1);
    return base + QStringLiteral(".segments");
}

std::optional<QByteArray> segmentsJson(const QList<Segment> &segments, QString *error)
{
    QJsonArray array;
    for (const Segment &segment : segments) {
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end)) {
            if (error)
                *error = QStringLiteral("Invalid number value (not finite) in JSON write");
            return std::nullopt;
        }
        array.append(QJsonObject{{"text", segment.text}, {"start", segment.start}, {"end", segment.end}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}  // namespace transcription
