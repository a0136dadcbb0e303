#pragma once

// Pure text steps of a whisper-cli transcription: the language argument, reading the timed lines of the
// program's standard output, joining their texts, and the segments file beside a recording.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace transcription {

// The "-l" argument for a speech-language code: "auto" stays; a code with "-" becomes its first non-empty
// piece ("zh-TW" -> "zh"; a code with no non-empty piece stays as it is); any other code is unchanged.
QString whisperLanguageArgument(const QString &code);

// True when some code point lies in the CJK ideograph, extension A, Kana, Hangul syllable or Jamo blocks.
bool containsCJK(const QString &text);

// Removes spaces, tabs and the other space separators (not line breaks) at both ends.
QString trimHorizontal(const QString &text);

// Splits at every newline character (LF, CR, VT, FF, NEL, LS, PS).
QStringList splitLines(const QString &text);

// The text of a timed line ("[00:00:00.000 --> 00:00:02.500]   Hello"), trimmed; nothing when the line is
// not timed or its text is empty.
std::optional<QString> timedLineText(const QString &line);

// The texts of the output's timed lines, in order.
QStringList timedTexts(const QString &output);

// Joins the texts: without a separator when the first one holds CJK, Kana or Hangul, else with one space.
QString joinTexts(const QStringList &texts);

// The first n user-visible characters (grapheme clusters) of text.
QString leftCharacters(const QString &text, int n);

// Number of user-visible characters (grapheme clusters).
int characterCount(const QString &text);

// One timed line of the output with its time range in seconds.
struct Segment
{
    QString text;
    double start = 0;
    double end = 0;
    bool operator==(const Segment &) const = default;
};

// "hours:minutes:seconds.milliseconds" in seconds; pieces that are not numbers count as 0, and anything
// other than three pieces yields 0.
double parseTimestamp(const QString &time);

// The segments of the output's timed lines whose range splits at " --> " into exactly two times.
QList<Segment> parseSegments(const QString &output);

// The segments file of a recording: same folder and base name, extension "segments".
QString segmentsPath(const QString &audioPath);

// Pretty-printed JSON array of {"text", "start", "end"} objects; nothing (with an error text) when a
// time is not a finite number.
std::optional<QByteArray> segmentsJson(const QList<Segment> &segments, QString *error = nullptr);

}  // namespace transcription
