#pragma once

// Reads WordNet 3.0 through its C library, at build time only: what each entry is (for the app's word table) and,
// for the equivalence test, what the library's own morphology makes of a word. The library keeps global state and
// trusts its files: one reader per process, on one thread, over an intact database.

#include "dictation/Lexicon.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace lexicon_tool {

using transcription::WordFacts;

class WordNetReader
{
public:
    // The database in `directory`; null when it can't be read there.
    static std::unique_ptr<WordNetReader> open(const QString &directory);
    ~WordNetReader();

    // What `entry` (as in the index: lower case, '_' between words) is as the part of speech `pos` (WordNet's NOUN
    // .. ADV); nothing when the library finds no such entry.
    WordFacts entryFacts(const QByteArray &entry, int pos);

    // The entries of one part of speech, as listed in its index file.
    QList<QByteArray> entries(int pos) const;

    // The line of `pos`'s exception list that the library finds for `form` ("form base..."), or nothing.
    QByteArray exceptionLine(const QByteArray &form, int pos);

    // What the library's own lookups make of a word and of a multi-word entry, with its morphology (morphstr):
    // the reference the app's table is checked against.
    WordFacts facts(const QString &word);
    WordFacts phraseFacts(const QStringList &words);

    WordNetReader(const WordNetReader &) = delete;
    WordNetReader &operator=(const WordNetReader &) = delete;

private:
    WordNetReader() = default;
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace lexicon_tool
