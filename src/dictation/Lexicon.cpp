#include "dictation/Lexicon.h"

#include "dictation/LexiconTable.h"
#include "platform/Log.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace transcription {

namespace {

// No entry is near this long (the longest has 71 bytes): a longer word is no entry, as it never was.
constexpr qsizetype kMaxWordBytes = 255;

// The word table, searched by halves; immutable, so any thread may read it.
class Table
{
public:
    explicit Table(const LexiconTable &table) : m_table(table) {}

    // The packed facts of `entry` as written, or null: the last block starting at or before it, then its entries.
    const std::uint64_t *find(std::string_view entry) const
    {
        const std::size_t blocks = (m_table.entryCount + kEntryBlock - 1) / kEntryBlock;
        std::size_t low = 0;
        std::size_t high = blocks;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (std::string_view(m_table.entryText + m_table.entryBlockStarts[middle] + 1) <= entry)
                low = middle + 1;
            else
                high = middle;
        }
        if (low == 0)
            return nullptr;
        const std::size_t block = low - 1;
        const char *at = m_table.entryText + m_table.entryBlockStarts[block];
        std::string current;
        for (std::size_t i = block * kEntryBlock; i < std::min(m_table.entryCount, (block + 1) * kEntryBlock); ++i) {
            current.resize(static_cast<unsigned char>(*at++));
            const std::string_view rest(at);
            current += rest;
            at += rest.size() + 1;
            const int order = std::string_view(current).compare(entry);
            if (order == 0)
                return &m_table.facts[m_table.entryFacts[i]];
            if (order > 0)
                return nullptr;
        }
        return nullptr;
    }

    bool isEntry(std::string_view entry, LexiconPart part) const
    {
        const std::uint64_t *packed = find(entry);
        return packed && (*packed >> (kFactsPartShift + part) & 1);
    }

    // The bases the exception list of `part` gives for `form`, in its order; none when it lists no such form.
    std::vector<std::string_view> exceptionBases(std::string_view form, LexiconPart part) const
    {
        std::size_t low = 0;
        std::size_t high = m_table.exceptionCount[part];
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const std::string_view line = text(m_table.exceptionText[part], m_table.exceptionStarts[part], middle);
            const std::size_t keyEnd = std::min(line.find(' '), line.size());
            const int order = line.substr(0, keyEnd).compare(form);
            if (order < 0) {
                low = middle + 1;
            } else if (order > 0) {
                high = middle;
            } else {
                std::vector<std::string_view> bases;
                for (std::size_t start = keyEnd + 1; start < line.size();) {
                    const std::size_t end = std::min(line.find(' ', start), line.size());
                    bases.push_back(line.substr(start, end - start));
                    start = end + 1;
                }
                return bases;
            }
        }
        return {};
    }

private:
    static std::string_view text(const char *text, const std::uint32_t *starts, std::size_t i)
    {
        return {text + starts[i], std::size_t(starts[i + 1] - starts[i] - 1)};
    }

    const LexiconTable &m_table;
};

// WordNet's morphology, over the table: the exception lists first, then its suffix rules, each giving a base only
// when that is an entry; a phrase inflects word by word, a verb with a preposition its verb.
struct Rule
{
    std::string_view suffix;
    std::string_view ending;
};

constexpr Rule kNounRules[] = {{"s", ""},    {"ses", "s"},  {"xes", "x"},   {"zes", "z"},
                               {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}};
constexpr Rule kVerbRules[] = {{"s", ""},   {"ies", "y"}, {"es", "e"},  {"es", ""},
                               {"ed", "e"}, {"ed", ""},   {"ing", "e"}, {"ing", ""}};
constexpr Rule kAdjectiveRules[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

constexpr std::string_view kPrepositions[] = {"to",   "at",   "of",   "on",  "off",   "in",     "out", "up",
                                              "down", "from", "with", "into", "for", "about", "between"};

std::span<const Rule> rulesOf(LexiconPart part)
{
    switch (part) {
    case kNounPart:
        return kNounRules;
    case kVerbPart:
        return kVerbRules;
    case kAdjectivePart:
        return kAdjectiveRules;
    default:
        return {};
    }
}

// Ends with `suffix` and is longer than it.
bool endsWith(std::string_view word, std::string_view suffix)
{
    return word.size() > suffix.size() && word.substr(word.size() - suffix.size()) == suffix;
}

std::string withEnding(std::string_view word, const Rule &rule)
{
    if (!endsWith(word, rule.suffix))
        return std::string(word);
    return std::string(word.substr(0, word.size() - rule.suffix.size())).append(rule.ending);
}

// As WordNet searches: A-Z in lower case, and nothing from a '(' on.
std::string searchForm(std::string_view word)
{
    std::string form;
    for (const char c : word) {
        if (c == '(')
            break;
        form += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return form;
}

std::string replaced(std::string text, char from, char to)
{
    for (char &c : text) {
        if (c == from)
            c = to;
    }
    return text;
}

std::string without(std::string_view text, std::string_view drop)
{
    std::string kept;
    for (const char c : text) {
        if (drop.find(c) == std::string_view::npos)
            kept += c;
    }
    return kept;
}

// Whether `word`, or it spelt with '-' for '_', '_' for '-', without either, or without '.', is an entry of `part`.
bool isDefined(const Table &table, std::string_view word, LexiconPart part)
{
    const std::string form = searchForm(word);
    if (!form.empty() && table.isEntry(form, part))
        return true;
    if (form.find_first_of("_-.") == std::string::npos)
        return false;
    for (const std::string &variant : {replaced(form, '_', '-'), replaced(form, '-', '_'), without(form, "_-"),
                                       without(form, ".")}) {
        if (!variant.empty() && table.isEntry(variant, part))
            return true;
    }
    return false;
}

// The base of one word: its exception, else the first suffix rule that makes an entry ("-ful" nouns inflect
// before it: "cupsful").
std::optional<std::string> baseOfWord(const Table &table, std::string_view word, LexiconPart part)
{
    if (const auto bases = table.exceptionBases(word, part); !bases.empty())
        return std::string(bases.front());
    if (part == kAdverbPart)
        return std::nullopt;
    std::string_view stem = word;
    std::string_view end;
    if (part == kNounPart) {
        if (endsWith(word, "ful")) {
            stem = word.substr(0, word.rfind('f'));
            end = "ful";
        } else if (endsWith(word, "ss") || word.size() <= 2) {
            return std::nullopt;
        }
    }
    for (const Rule &rule : rulesOf(part)) {
        const std::string base = withEnding(stem, rule);
        if (base != stem && isDefined(table, base, part))
            return base + std::string(end);
    }
    return std::nullopt;
}

// How many words `text` has, separated by runs of `separator`, ' ' or '_'.
int wordCount(std::string_view text, char separator)
{
    int count = 1;
    for (std::size_t i = 0; i < text.size();) {
        const auto separates = [&](char c) { return c == separator || c == ' ' || c == '_'; };
        if (separates(text[i])) {
            ++count;
            while (i < text.size() && separates(text[i]))
                ++i;
        } else {
            ++i;
        }
    }
    return count;
}

// Whether a word after the first of `phrase` (words joined by '_') is a preposition.
bool hasPreposition(std::string_view phrase, int words)
{
    std::size_t at = 0;
    for (int word = 2; word <= words; ++word) {
        at = phrase.find('_', at);
        if (at == std::string_view::npos)
            return false;
        ++at;
        for (const std::string_view preposition : kPrepositions) {
            if (phrase.substr(at, preposition.size()) == preposition
                && (at + preposition.size() == phrase.size() || phrase[at + preposition.size()] == '_'))
                return true;
        }
    }
    return false;
}

// A verb phrase with a preposition inflects its verb ("pops_up"), and a noun at its end ("takes_a_bows").
std::optional<std::string> baseOfPrepositionalVerb(const Table &table, const std::string &phrase)
{
    const std::size_t rest = phrase.find('_');
    const std::size_t last = phrase.rfind('_');
    std::optional<std::string> end;
    if (rest != last) {
        if (const auto lastWord = baseOfWord(table, std::string_view(phrase).substr(last + 1), kNounPart))
            end = phrase.substr(rest, last - rest + 1) + *lastWord;
    }
    const std::string verb = phrase.substr(0, rest);
    for (const char c : verb) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    }
    const std::string_view after = std::string_view(phrase).substr(rest);
    const auto tryBase = [&](const std::string &base) -> std::optional<std::string> {
        if (std::string candidate = base + std::string(after); isDefined(table, candidate, kVerbPart))
            return candidate;
        if (end) {
            if (std::string candidate = base + *end; isDefined(table, candidate, kVerbPart))
                return candidate;
        }
        return std::nullopt;
    };
    if (const auto bases = table.exceptionBases(verb, kVerbPart); !bases.empty() && bases.front() != verb) {
        if (auto found = tryBase(std::string(bases.front())))
            return found;
    }
    for (const Rule &rule : kVerbRules) {
        if (const std::string base = withEnding(verb, rule); base != verb) {
            if (auto found = tryBase(base))
                return found;
        }
    }
    if (end && verb + *end != phrase)
        return verb + *end;
    return std::nullopt;
}

// The entries WordNet's morphology makes of `word` as `part`: all of an exception's bases, else one base.
std::vector<std::string> morphologyBases(const Table &table, std::string_view word, LexiconPart part)
{
    const std::string text = searchForm(replaced(std::string(word), ' ', '_'));
    if (const auto bases = table.exceptionBases(text, part); !bases.empty() && bases.front() != text)
        return {bases.begin(), bases.end()};
    if (part != kVerbPart) {
        if (const auto base = baseOfWord(table, text, part); base && *base != text)
            return {*base};
    }
    if (const int words = wordCount(text, '_'); part == kVerbPart && words > 1 && hasPreposition(text, words)) {
        if (auto base = baseOfPrepositionalVerb(table, text))
            return {*base};
        return {};
    }
    // Each word inflected on its own, the separators kept.
    std::string joined;
    std::size_t start = 0;
    for (int separators = wordCount(text, '-') - 1; separators > 0; --separators) {
        const std::size_t end = text.find_first_of("_-", start);
        if (end == std::string::npos)
            return {};
        const std::string_view piece = std::string_view(text).substr(start, end - start);
        const auto base = baseOfWord(table, piece, part);
        joined += base ? *base : std::string(piece);
        joined += text[end];
        start = end + 1;
    }
    const std::string_view lastWord = std::string_view(text).substr(start);
    const auto base = baseOfWord(table, lastWord, part);
    joined += base ? *base : std::string(lastWord);
    if (joined != text && isDefined(table, joined, part))
        return {joined};
    return {};
}

// The entries `word` can be as `part`: itself, and what it inflects ("voices" voice, "chirping" chirp).
std::vector<std::string> baseForms(const Table &table, const std::string &word, LexiconPart part)
{
    std::vector<std::string> forms;
    if (table.isEntry(word, part))
        forms.push_back(word);
    for (std::string &base : morphologyBases(table, word, part)) {
        if (std::find(forms.cbegin(), forms.cend(), base) == forms.cend())
            forms.push_back(std::move(base));
    }
    return forms;
}

void addFacts(const Table &table, WordFacts *facts, std::string_view entry, LexiconPart part)
{
    if (const std::uint64_t *packed = table.find(entry))
        addPartFacts(facts, *packed, part);
}

std::string wnWord(const QString &word)
{
    QString joined = word.trimmed();
    joined.replace(u' ', u'_');
    return joined.toStdString();
}

const Table &table()
{
    static const Table table(lexiconTable());
    return table;
}

}  // namespace

WordFacts Lexicon::facts(const QString &word) const
{
    WordFacts facts;
    const std::string written = wnWord(word);
    if (written.empty() || qsizetype(written.size()) > kMaxWordBytes)
        return facts;
    for (const LexiconPart part : {kNounPart, kVerbPart, kAdjectivePart, kAdverbPart}) {
        for (const std::string &base : baseForms(table(), written, part))
            addFacts(table(), &facts, base, part);
    }
    return facts;
}

WordFacts Lexicon::entryFacts(const QStringList &words) const
{
    WordFacts facts;
    const std::string written = wnWord(words.join(u'_'));
    if (words.size() < 2 || qsizetype(written.size()) > kMaxWordBytes)
        return facts;
    const std::string first = wnWord(words.first());
    const std::string last = wnWord(words.last());
    const std::string before = wnWord(words.mid(0, words.size() - 1).join(u'_')) + '_';
    const std::string after = '_' + wnWord(words.mid(1).join(u'_'));
    // A noun inflects its last word ("car horns"), a verb its first ("pops up").
    addFacts(table(), &facts, written, kNounPart);
    for (const std::string &base : baseForms(table(), last, kNounPart))
        addFacts(table(), &facts, before + base, kNounPart);
    addFacts(table(), &facts, written, kVerbPart);
    for (const std::string &base : baseForms(table(), first, kVerbPart))
        addFacts(table(), &facts, base + after, kVerbPart);
    return facts;
}

QString Lexicon::searchDirectory()
{
    return QString::fromUtf8(lexiconTable().source);
}

const Lexicon *Lexicon::shared()
{
    static const Lexicon *const lexicon = [] {
        if (lexiconTable().entryCount == 0) {
            parlivo::logLine(QStringLiteral("⚠️ No English lexicon (WordNet) at %1 when the app was built: sound "
                                            "annotations are judged by the built-in word lists only")
                                 .arg(searchDirectory()));
            return static_cast<const Lexicon *>(nullptr);
        }
        static const Lexicon instance;
        return &instance;
    }();
    return lexicon;
}

}  // namespace transcription
