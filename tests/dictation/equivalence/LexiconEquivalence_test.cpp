// The app's lexicon (a table built from WordNet, with its own morphology) against WordNet's library reading the
// same database: the same facts for every entry, every inflection the suffix rules and exception lists make of
// one, every word of the caption files (tests/fixtures/captions, or the shared set beside the repository) and of
// the annotation rule's test tables, and multi-word entries inflected as the rule asks for them. Built only where
// WordNet's library and database are (as the table is).
#include "WordNetReader.h"

#include "dictation/Lexicon.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

#include <wn.h>

using namespace transcription;

namespace {

std::string describe(const WordFacts &f)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "known %d n %d v %d a %d r %d kinds %x/%x lang %d sv %d cv %d sa %d da %d hs %d senses %d/%d",
                  f.known, f.noun, f.verb, f.adjective, f.adverb, f.nounKinds, f.primaryKinds, f.language,
                  f.soundVerb, f.changeVerb, f.soundAdjective, f.durationAdjective, f.headSynonym, f.nounSenses,
                  f.verbSenses);
    return text;
}

bool same(const WordFacts &a, const WordFacts &b)
{
    return describe(a) == describe(b);
}

// Forms the suffix rules and a writer could make of `word`.
QStringList inflections(const QString &word)
{
    QStringList forms;
    for (const char *ending : {"s", "es", "ed", "ing", "er", "est", "men", "ful", "sful"})
        forms << word + QLatin1String(ending);
    if (word.endsWith(u'y'))
        forms << word.chopped(1) + "ies" << word.chopped(1) + "ied";
    if (word.endsWith(u'e'))
        forms << word.chopped(1) + "ing" << word + "d" << word + "r" << word + "st";
    if (word.endsWith("man"))
        forms << word.chopped(3) + "men";
    if (!word.isEmpty())
        forms << word + word.back() + "ing" << word + word.back() + "ed";
    return forms;
}

// The words of a text as the annotation rule passes them: lower case, split on spaces and hyphens, and hyphenated
// words whole.
QStringList wordsOf(const QString &text)
{
    QStringList words;
    static const QRegularExpression token(QStringLiteral("[\\w'.\\-]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = token.globalMatch(text.toLower()); it.hasNext();) {
        const QString word = it.next().captured();
        words << word;
        if (word.contains(u'-'))
            words << word.split(u'-', Qt::SkipEmptyParts);
    }
    return words;
}

QStringList captionAndTableLines()
{
    QStringList lines;
    QStringList files = {QStringLiteral(PARLIVO_TEST_SOURCE_DIR "/dictation/SoundAnnotation_test.cpp"),
                         QStringLiteral(PARLIVO_TEST_SOURCE_DIR "/dictation/TranscriptionValidation_test.cpp")};
    for (const char *folder :
         {PARLIVO_TEST_SOURCE_DIR "/fixtures/captions", PARLIVO_TEST_SOURCE_DIR "/../../shared/captions"}) {
        const QDir captions(QString::fromUtf8(folder));
        for (const QString &name : captions.entryList({"*.txt"}, QDir::Files))
            files << captions.filePath(name);
    }
    for (const QString &path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(file.readAll()).split(u'\n');
    }
    return lines;
}

class Comparison
{
public:
    explicit Comparison(lexicon_tool::WordNetReader *reader) : m_reader(reader) {}

    void word(const QString &word)
    {
        if (m_words.contains(word) || word.toUtf8().size() > 200)
            return;
        m_words.insert(word);
        const WordFacts expected = m_reader->facts(word);
        const WordFacts actual = Lexicon::shared()->facts(word);
        m_known += expected.known;
        if (!same(expected, actual) && ++m_different <= 20)
            ADD_FAILURE() << '"' << word.toStdString() << "\"\n  WordNet: " << describe(expected)
                          << "\n  table:   " << describe(actual);
    }

    void entry(const QStringList &words)
    {
        const QString key = words.join(u'|');
        if (words.size() < 2 || m_entries.contains(key) || key.toUtf8().size() > 200)
            return;
        m_entries.insert(key);
        const WordFacts expected = m_reader->phraseFacts(words);
        const WordFacts actual = Lexicon::shared()->entryFacts(words);
        m_knownEntries += expected.known;
        if (!same(expected, actual) && ++m_different <= 20)
            ADD_FAILURE() << '"' << words.join(u' ').toStdString() << "\" as one entry\n  WordNet: "
                          << describe(expected) << "\n  table:   " << describe(actual);
    }

    void report() const
    {
        std::printf("compared %lld words (%lld known) and %lld multi-word entries (%lld known): %d different\n",
                    qlonglong(m_words.size()), qlonglong(m_known), qlonglong(m_entries.size()),
                    qlonglong(m_knownEntries), m_different);
        EXPECT_EQ(m_different, 0);
    }

private:
    lexicon_tool::WordNetReader *m_reader;
    QSet<QString> m_words;
    QSet<QString> m_entries;
    qsizetype m_known = 0;
    qsizetype m_knownEntries = 0;
    int m_different = 0;
};

TEST(LexiconEquivalence, TheTableGivesWordNetsFactsForEveryEntryAndInflection)
{
    ASSERT_NE(Lexicon::shared(), nullptr);
    const auto reader = lexicon_tool::WordNetReader::open(QStringLiteral(WORDNET_DICT_DIR));
    ASSERT_NE(reader, nullptr);
    Comparison compare(reader.get());

    QSet<QByteArray> entries;
    for (int pos = NOUN; pos <= ADV; ++pos) {
        for (const QByteArray &entry : reader->entries(pos))
            entries.insert(entry);
    }
    // WordNet's library takes about a millisecond for a word it hasn't read: every entry, and the inflections of
    // one in kStride (in byte order, so every spelling and ending is met).
    constexpr int kStride = 16;
    QList<QByteArray> sorted(entries.cbegin(), entries.cend());
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const QString word = QString::fromUtf8(sorted.at(i));
        compare.word(word);
        if (i % kStride != 0)
            continue;
        const QStringList parts = word.split(u'_');
        if (parts.size() == 1) {
            for (const QString &form : inflections(word))
                compare.word(form);
            continue;
        }
        compare.word(QString(word).replace(u'_', u' '));
        compare.entry(parts);
        for (const QString &form : inflections(parts.last()))
            compare.entry(parts.mid(0, parts.size() - 1) << form);
        for (const QString &form : inflections(parts.first()))
            compare.entry(QStringList{form} << parts.mid(1));
        for (const QString &form : inflections(parts.first()).mid(0, 4))
            compare.word(form + '_' + parts.mid(1).join(u'_'));
    }

    // Irregular forms and their bases, each part of speech's.
    for (const char *part : {"noun", "verb", "adj", "adv"}) {
        QFile list(QStringLiteral(WORDNET_DICT_DIR "/%1.exc").arg(QLatin1String(part)));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly));
        for (const QByteArray &line : list.readAll().split('\n')) {
            for (const QByteArray &word : line.split(' '))
                compare.word(QString::fromUtf8(word));
        }
    }

    // Captions and the rule's tables, word by word and two or three words at a time.
    for (const QString &line : captionAndTableLines()) {
        const QStringList words = wordsOf(line);
        for (qsizetype i = 0; i < words.size(); ++i) {
            compare.word(words.at(i));
            for (const QString &form : inflections(words.at(i)))
                compare.word(form);
            for (qsizetype n = 2; n <= 3 && i + n <= words.size(); ++n)
                compare.entry(words.mid(i, n));
        }
    }

    // What WordNet's search does with case, brackets, dots and separators.
    for (const char *odd : {"Voices", "VOICES", "voices(", "(voices", "voices(x", "Dog Barking", " dogs ",
                               "cupsful", "boxesful", "u.s.", "us", "e-mails", "e_mails", "pops_up", "popped-up",
                               "takes_a_bows", "lay_on_the_lines", "a__b", "_s", "s_", "--", "ss", "axes", "bases",
                               "better", "best", "hardest", "deeper", "mice_", "lit_", "_lit"})
        compare.word(QString::fromUtf8(odd));
    compare.report();
}

}  // namespace
