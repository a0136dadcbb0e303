// Writes the app's word table (src/dictation/LexiconTable.h) from WordNet's database: every entry of the four
// parts of speech with its facts, and the exception lists of irregular forms, as C++ source.
//
// Usage: lexicon_gen <WordNet folder> <output .cpp>
#include "WordNetReader.h"

#include "dictation/LexiconTable.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <cstdio>
#include <map>
#include <vector>

#include <wn.h>

using namespace lexicon_tool;
using namespace transcription;

namespace {

// A C string literal of `text`: printable ASCII as is, anything else in three octal digits.
QByteArray literal(const QByteArray &text)
{
    QByteArray out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?' || byte < 0x20 || byte > 0x7e)
            out += '\\' + QByteArray::number(byte, 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out + "\\0\"";
}

// The bases of an exception line the way the library hands them out: the words after the form, one space apart,
// up to the first empty one.
QByteArray exceptionEntry(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    QByteArray entry = fields.first();
    for (qsizetype i = 1; i < fields.size() && !fields.at(i).isEmpty(); ++i)
        entry += ' ' + fields.at(i);
    return entry;
}

template<typename Number>
void writeNumbers(QByteArray *out, const char *type, const char *name, const std::vector<Number> &numbers)
{
    *out += QByteArray("const ") + type + ' ' + name + "[] = {";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        *out += (i % 12 == 0 ? "\n    " : " ") + QByteArray::number(qulonglong(numbers[i])) + ',';
    }
    *out += "\n};\n";
}

// Writes `strings` (each ended by '\0') as one text and where each starts, then its end.
void writeStrings(QByteArray *out, const QByteArray &name, const std::vector<QByteArray> &strings)
{
    std::vector<std::uint32_t> starts;
    std::uint32_t at = 0;
    *out += "const char " + name + "Text[] =";
    for (const QByteArray &string : strings) {
        starts.push_back(at);
        at += std::uint32_t(string.size() + 1);
        *out += "\n    " + literal(string);
    }
    starts.push_back(at);
    if (strings.empty())
        *out += " \"\"";
    *out += ";\n";
    writeNumbers(out, "std::uint32_t", (name + "Starts").constData(), starts);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lexicon_gen <WordNet folder> <output .cpp>\n");
        return 2;
    }
    const QString directory = QFile::decodeName(argv[1]);
    const std::unique_ptr<WordNetReader> reader = WordNetReader::open(directory);
    if (!reader) {
        std::fprintf(stderr, "lexicon_gen: no WordNet 3.0 database can be read at %s\n", argv[1]);
        return 1;
    }

    // Every entry's facts over the parts of speech it is: each part sets fields of its own.
    std::map<QByteArray, std::uint64_t> entries;
    int unfound = 0;
    for (int pos = NOUN; pos <= ADV; ++pos) {
        for (const QByteArray &entry : reader->entries(pos)) {
            const WordFacts facts = reader->entryFacts(entry, pos);
            if (!facts.known) {  // listed, but not where the library's search finds it: it never answered it
                ++unfound;
                continue;
            }
            if (facts.nounSenses > int(kFactsMaxSenses) || facts.verbSenses > int(kFactsMaxSenses)
                || facts.nounKinds > kFactsMaxKinds || facts.primaryKinds > kFactsMaxKinds) {
                std::fprintf(stderr, "lexicon_gen: %s does not fit the table\n", entry.constData());
                return 1;
            }
            entries[entry] |= packFacts(facts);
        }
    }
    if (entries.empty()) {
        std::fprintf(stderr, "lexicon_gen: no entries in the database at %s\n", argv[1]);
        return 1;
    }

    std::vector<QByteArray> words;
    std::vector<std::uint16_t> factIndex;
    std::vector<std::uint64_t> facts;
    QHash<std::uint64_t, std::uint16_t> factIndexOf;
    for (const auto &[word, packed] : entries) {
        auto it = factIndexOf.find(packed);
        if (it == factIndexOf.end()) {
            if (facts.size() > 0xffff) {
                std::fprintf(stderr, "lexicon_gen: too many kinds of facts for the table\n");
                return 1;
            }
            it = factIndexOf.insert(packed, std::uint16_t(facts.size()));
            facts.push_back(packed);
        }
        words.push_back(word);
        factIndex.push_back(*it);
    }

    // The exception lists: each form as the library's search finds it (a form listed twice gives the line found).
    std::vector<QByteArray> exceptions[kPartCount];
    for (int pos = NOUN; pos <= ADV; ++pos) {
        QFile file(directory + QStringLiteral("/%1.exc").arg(QLatin1String(partnames[pos])));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "lexicon_gen: no exception list %s\n", qPrintable(file.fileName()));
            return 1;
        }
        std::map<QByteArray, QByteArray> lines;
        while (!file.atEnd()) {
            const QByteArray form = file.readLine().split(' ').first().trimmed();
            if (form.isEmpty() || lines.count(form))
                continue;
            const QByteArray line = reader->exceptionLine(form, pos);
            if (line.split(' ').first() == form)
                lines[form] = exceptionEntry(line);
        }
        for (const auto &[form, line] : lines)
            exceptions[pos - NOUN].push_back(line);
    }

    QByteArray out = "// Generated by tools/lexicon/lexicon_gen from WordNet at " + QFile::encodeName(directory)
                     + ". Do not edit.\n#include \"dictation/LexiconTable.h\"\n\nnamespace transcription {\n\n"
                       "namespace {\n\n";
    // The entries front-coded in blocks (LexiconTable::entryText).
    std::vector<std::uint32_t> blockStarts;
    std::uint32_t at = 0;
    out += "const char kEntryText[] =";
    for (std::size_t i = 0; i < words.size(); ++i) {
        qsizetype shared = 0;
        if (i % kEntryBlock == 0) {
            blockStarts.push_back(at);
        } else {
            const QByteArray &before = words[i - 1];
            while (shared < before.size() && shared < words[i].size() && shared < 255
                   && before[shared] == words[i][shared])
                ++shared;
        }
        const QByteArray coded = char(shared) + words[i].mid(shared);
        at += std::uint32_t(coded.size() + 1);
        out += "\n    " + literal(coded);
    }
    out += ";\n";
    writeNumbers(&out, "std::uint32_t", "kEntryBlockStarts", blockStarts);
    writeNumbers(&out, "std::uint16_t", "kEntryFacts", factIndex);
    writeNumbers(&out, "std::uint64_t", "kFacts", facts);
    const char *const partNames[kPartCount] = {"kNoun", "kVerb", "kAdjective", "kAdverb"};
    for (unsigned part = 0; part < kPartCount; ++part)
        writeStrings(&out, QByteArray(partNames[part]) + "Exception", exceptions[part]);
    out += "\nconst LexiconTable kTable = {\n    kEntryText, kEntryBlockStarts, "
           + QByteArray::number(qulonglong(words.size()))
           + ", kEntryFacts, kFacts, " + QByteArray::number(qulonglong(facts.size())) + ",\n    {";
    for (unsigned part = 0; part < kPartCount; ++part)
        out += QByteArray(part ? ", " : "") + partNames[part] + "ExceptionText";
    out += "},\n    {";
    for (unsigned part = 0; part < kPartCount; ++part)
        out += QByteArray(part ? ", " : "") + partNames[part] + "ExceptionStarts";
    out += "},\n    {";
    for (unsigned part = 0; part < kPartCount; ++part)
        out += QByteArray(part ? ", " : "") + QByteArray::number(qulonglong(exceptions[part].size()));
    out += "},\n    " + literal(QFile::encodeName(directory)).chopped(3) + "\",\n};\n\n}  // namespace\n\n"
           "const LexiconTable &lexiconTable()\n{\n    return kTable;\n}\n\n}  // namespace transcription\n";

    QSaveFile output(QFile::decodeName(argv[2]));
    if (!output.open(QIODevice::WriteOnly) || output.write(out) != out.size() || !output.commit()) {
        std::fprintf(stderr, "lexicon_gen: can't write %s\n", argv[2]);
        return 1;
    }
    std::printf("lexicon_gen: %zu entries (%d listed but not found), %zu kinds of facts, %zu+%zu+%zu+%zu "
                "exceptions\n",
                words.size(), unfound, facts.size(), exceptions[0].size(), exceptions[1].size(),
                exceptions[2].size(), exceptions[3].size());
    return 0;
}
