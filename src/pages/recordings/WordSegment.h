#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// One timed word of a transcript (or the whole text of a line in Chinese, Japanese or Korean script).
struct WordSegment
{
    QUuid id;  // new for every segment built
    QString text;
    double start = 0;  // seconds from the start of the recording
    double end = 0;
};

// Whether the text holds a character of CJK Unified Ideographs (and Extension A), Hiragana, Katakana,
// Hangul Syllables or Hangul Jamo.
bool containsCJK(const QString &text);

// The timed words of the entries of a segments file ("text", "start", "end"), in the file's order. A line
// is cut at spaces and tabs and its span shared among its words by their length in user-perceived
// characters; a line in CJK script stays whole. Entries lacking one of the three keys, or holding a value
// of another kind, are skipped. Times are taken as they are: nothing is sorted or clamped.
QList<WordSegment> buildWordSegments(const QList<QJsonObject> &entries);
