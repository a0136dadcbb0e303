#include "WordNetReader.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wn.h>

namespace lexicon_tool {

using namespace transcription;

namespace {

int silentMessage(char *)
{
    return 0;
}

struct Anchor
{
    const char *lemma;
    int pos;
    int sense;  // 1-based, in WordNet's order
    unsigned kind;
};

// The synsets a noun's hypernyms are traced to, and what reaching one makes of it.
constexpr Anchor kNounAnchors[] = {
    {"artifact", NOUN, 1, kArtifact},
    {"animal", NOUN, 1, kAnimal},
    {"person", NOUN, 1, kPerson},
    {"body_part", NOUN, 1, kBodyPart},
    {"atmospheric_phenomenon", NOUN, 1, kAtmosphere},
    {"sound", NOUN, 1, kSound},  // the auditory effect of a cause: "voice", "thunder"
    {"sound", NOUN, 2, kSound},  // what is heard: "music", "noise"
    {"sound", NOUN, 4, kSound},  // an audible event: "bang", "footstep"
    {"noise", NOUN, 3, kSound},  // electrical or acoustic: "static", "white noise", "background noise"
    {"music", NOUN, 1, kSound},
    {"language", NOUN, 1, kLanguage},
    {"signal", NOUN, 1, kSignal},
    {"clock_time", NOUN, 1, kTime},  // a time of day: "rush hour", "midnight", "dusk"
    {"vehicle", NOUN, 1, kVehicle},
    {"way", NOUN, 6, kWay},  // a road or a path
    {"paper", NOUN, 1, kPaper},
};

// Verbs of making a sound: "sound, go", "give off a sound", "make noise", "utter, emit".
constexpr Anchor kSoundVerbAnchors[] = {
    {"sound", VERB, 2, 0},
    {"sound", VERB, 3, 0},
    {"make_noise", VERB, 1, 0},
    {"utter", VERB, 2, 0},
};

// Verbs of what a thing does as it sounds: grows or fades, breaks, begins, goes on, stops ("music swells",
// "music dies down", "glass shatters", "music resumes"). With the verbs of motion and of the weather, by their
// lexicographer files ("fan vibrating", "rain drizzling"). Not every change: "(user updates)" is said.
constexpr Anchor kActionVerbAnchors[] = {
    {"change_magnitude", VERB, 1, 0},
    {"change_integrity", VERB, 1, 0},
    {"begin", VERB, 2, 0},
    {"continue", VERB, 1, 0},
    {"continue", VERB, 3, 0},
    {"stop", VERB, 1, 0},
    {"stop", VERB, 2, 0},
    {"end", VERB, 1, 0},
};

constexpr int kNounSenses = 2;    // a word's rarer senses make no reading: doubt keeps the words
constexpr int kVerbSenses = 4;
constexpr int kAdjectiveSenses = 3;
constexpr int kMaxDepth = 24;

QByteArray wnWord(const QString &word)
{
    QString joined = word.trimmed();
    joined.replace(u' ', u'_');
    return joined.toUtf8();
}

class WordNet
{
public:
    static WordNet *open(const QString &directory)
    {
        display_message = silentMessage;
        qputenv("WNSEARCHDIR", QFile::encodeName(directory));
        if (wninit() != 0)
            return nullptr;
        for (int pos = NOUN; pos <= ADV; ++pos) {
            readFromMemory(&indexfps[pos], directory, QStringLiteral("index.%1").arg(QLatin1String(partnames[pos])));
            readFromMemory(&datafps[pos], directory, QStringLiteral("data.%1").arg(QLatin1String(partnames[pos])));
        }
        auto *wordNet = new WordNet;
        if (!wordNet->resolveAnchors()) {
            delete wordNet;
            return nullptr;
        }
        return wordNet;
    }

    // What `entry` is as `pos`, as written.
    WordFacts partFacts(const QByteArray &entry, int pos)
    {
        WordFacts facts;
        addFacts(&facts, entry, pos);
        return facts;
    }

    WordFacts facts(const QString &word)
    {
        if (const auto it = m_facts.constFind(word); it != m_facts.cend())
            return *it;
        WordFacts facts;
        const QByteArray written = wnWord(word);
        if (!written.isEmpty() && written.size() < WORDBUF) {
            for (int pos = NOUN; pos <= ADV; ++pos) {
                for (const QByteArray &base : baseForms(written, pos))
                    addFacts(&facts, base, pos);
            }
        }
        m_facts.insert(word, facts);
        return facts;
    }

    WordFacts entryFacts(const QStringList &words)
    {
        const QString key = words.join(u' ');
        if (const auto it = m_entries.constFind(key); it != m_entries.cend())
            return *it;
        WordFacts facts;
        const QByteArray written = wnWord(words.join(u'_'));
        if (words.size() >= 2 && written.size() < WORDBUF) {
            const QByteArray first = wnWord(words.first());
            const QByteArray last = wnWord(words.last());
            const QByteArray before = wnWord(words.mid(0, words.size() - 1).join(u'_')) + '_';
            const QByteArray after = '_' + wnWord(words.mid(1).join(u'_'));
            // A noun inflects its last word ("car horns"), a verb its first ("pops up").
            QList<QByteArray> nouns{written};
            for (const QByteArray &base : baseForms(last, NOUN))
                nouns << before + base;
            QList<QByteArray> verbs{written};
            for (const QByteArray &base : baseForms(first, VERB))
                verbs << base + after;
            for (const QByteArray &noun : nouns)
                addFacts(&facts, noun, NOUN);
            for (const QByteArray &verb : verbs)
                addFacts(&facts, verb, VERB);
        }
        m_entries.insert(key, facts);
        return facts;
    }

private:
    // The library seeks before every line it reads, and each seek on a file costs two system calls: the index and
    // data files are mapped and read as memory instead, which halves the table's build.
    static void readFromMemory(FILE **file, const QString &directory, const QString &name)
    {
        const QByteArray path = QFile::encodeName(directory + u'/' + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info = {};
        void *mapped = ::fstat(fd, &info) == 0 && info.st_size > 0
                           ? ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                           : MAP_FAILED;
        ::close(fd);
        if (mapped == MAP_FAILED)
            return;
        FILE *memory = ::fmemopen(mapped, size_t(info.st_size), "r");
        if (!memory) {
            ::munmap(mapped, size_t(info.st_size));
            return;
        }
        if (*file)
            std::fclose(*file);
        *file = memory;  // the mapping lives as long as the process
    }

    bool resolveAnchors()
    {
        for (const Anchor &anchor : kNounAnchors) {
            const long offset = senseOffset(anchor);
            if (offset < 0)
                return false;
            m_nounAnchors[offset] |= anchor.kind;
        }
        for (const Anchor &anchor : kSoundVerbAnchors) {
            const long offset = senseOffset(anchor);
            if (offset < 0)
                return false;
            m_soundVerbAnchors.insert(offset);
        }
        for (const Anchor &anchor : kActionVerbAnchors) {
            const long offset = senseOffset(anchor);
            if (offset < 0)
                return false;
            m_actionVerbAnchors.insert(offset);
        }
        const long soundProperty = senseOffset({"sound_property", NOUN, 1, 0});
        if (soundProperty < 0)
            return false;
        m_soundProperty = soundProperty;
        m_audibility = senseOffset({"audibility", NOUN, 1, 0});
        m_duration = senseOffset({"duration", NOUN, 3, 0});  // continuance in time, what "long" and "short" tell
        return m_audibility >= 0 && m_duration >= 0;
    }

    static long senseOffset(const Anchor &anchor)
    {
        QByteArray lemma(anchor.lemma);
        IndexPtr index = index_lookup(lemma.data(), anchor.pos);
        if (!index)
            return -1;
        const long offset = anchor.sense <= index->off_cnt ? long(index->offset[anchor.sense - 1]) : -1;
        free_index(index);
        return offset;
    }

    // The entries `word` can be: itself, and what it inflects ("voices" voice, "chirping" chirp, "clears_throat").
    QList<QByteArray> baseForms(const QByteArray &word, int pos)
    {
        const QByteArray key = word + char('0' + pos);
        if (const auto it = m_baseForms.constFind(key); it != m_baseForms.cend())
            return *it;
        QList<QByteArray> forms;
        QByteArray buffer = word;
        if (IndexPtr index = index_lookup(buffer.data(), pos)) {
            free_index(index);
            forms << word;
        }
        buffer = word;
        for (char *form = morphstr(buffer.data(), pos); form; form = morphstr(nullptr, pos)) {
            const QByteArray base(form);
            if (!forms.contains(base))
                forms << base;
        }
        m_baseForms.insert(key, forms);
        return forms;
    }

    void addFacts(WordFacts *facts, const QByteArray &base, int pos)
    {
        QByteArray buffer = base;
        IndexPtr index = index_lookup(buffer.data(), pos);
        if (!index)
            return;
        facts->known = true;
        switch (pos) {
        case NOUN:
            facts->noun = true;
            facts->nounSenses = std::max(facts->nounSenses, index->off_cnt);
            for (int i = 0; i < index->off_cnt; ++i) {
                const unsigned kinds = nounKinds(long(index->offset[i]));
                facts->language = facts->language || (kinds & kLanguage);
                if (i < kNounSenses)
                    facts->nounKinds |= kinds;
                if (i == 0) {
                    facts->primaryKinds |= kinds;
                    facts->headSynonym = facts->headSynonym || isHeadSynonym(base, long(index->offset[i]));
                }
            }
            break;
        case VERB:
            facts->verb = true;
            facts->verbSenses = std::max(facts->verbSenses, index->off_cnt);
            for (int i = 0; i < index->off_cnt && i < kVerbSenses; ++i) {
                facts->soundVerb = facts->soundVerb || makesASound(long(index->offset[i]));
                facts->changeVerb = facts->changeVerb || isChange(long(index->offset[i]));
            }
            break;
        case ADJ:
            facts->adjective = true;
            for (int i = 0; i < index->off_cnt && i < kAdjectiveSenses; ++i) {
                facts->soundAdjective |= isSoundAdjective(long(index->offset[i]));
                facts->durationAdjective |= isDurationAdjective(long(index->offset[i]));
            }
            break;
        case ADV:
            facts->adverb = true;
            break;
        }
        free_index(index);
    }

    // The hypernyms of a synset (and the class of an instance), and its lexicographer file.
    struct Node
    {
        QList<long> parents;
        QByteArray file;
    };

    static Node node(int pos, long offset)
    {
        Node node;
        SynsetPtr synset = read_synset(pos, offset, nullptr);
        if (!synset)
            return node;
        if (synset->fnum >= 0 && synset->fnum < MAXFNUM)
            node.file = lexfiles[synset->fnum];
        for (int i = 0; i < synset->ptrcount; ++i) {
            const int type = synset->ptrtyp[i];
            if ((type == HYPERPTR || type == INSTANCE) && synset->ppos[i] == pos)
                node.parents << synset->ptroff[i];
        }
        free_synset(synset);
        return node;
    }

    // What the anchors at or above a noun synset make of it; every synset on the way is kept, so the words of a
    // caption share the climb.
    unsigned nounKinds(long offset, int depth = 0)
    {
        if (const auto it = m_nounKinds.constFind(offset); it != m_nounKinds.cend())
            return *it;
        unsigned kinds = m_nounAnchors.value(offset, 0);
        if (depth < kMaxDepth) {
            for (const long parent : node(NOUN, offset).parents)
                kinds |= nounKinds(parent, depth + 1);
        }
        m_nounKinds.insert(offset, kinds);
        return kinds;
    }

    // Whether a verb synset is one of `anchors` or a kind of one; `known` keeps the answers.
    bool isKindOf(long offset, const QSet<long> &anchors, QHash<long, bool> *known, int depth = 0)
    {
        if (const auto it = known->constFind(offset); it != known->cend())
            return *it;
        bool found = anchors.contains(offset);
        if (!found && depth < kMaxDepth) {
            for (const long parent : node(VERB, offset).parents) {
                if ((found = isKindOf(parent, anchors, known, depth + 1)))
                    break;
            }
        }
        known->insert(offset, found);
        return found;
    }

    bool makesASound(long offset)
    {
        return isKindOf(offset, m_soundVerbAnchors, &m_soundVerbs);
    }

    bool isChange(long offset)
    {
        const QByteArray file = node(VERB, offset).file;
        return file == "verb.weather" || file == "verb.motion"
               || isKindOf(offset, m_actionVerbAnchors, &m_actionVerbs);
    }

    bool isSoundProperty(long offset, int depth = 0)
    {
        if (offset == m_soundProperty)
            return true;
        if (depth >= kMaxDepth)
            return false;
        for (const long parent : node(NOUN, offset).parents) {
            if (isSoundProperty(parent, depth + 1))
                return true;
        }
        return false;
    }

    // Whether the synset at `offset` of a noun of several words holds its last word alone: "standing_ovation" is
    // an "ovation".
    static bool isHeadSynonym(const QByteArray &entry, long offset)
    {
        const qsizetype split = entry.lastIndexOf('_');
        if (split < 0)
            return false;
        const QByteArray last = entry.mid(split + 1);
        SynsetPtr synset = read_synset(NOUN, offset, nullptr);
        if (!synset)
            return false;
        bool found = false;
        for (int i = 0; i < synset->wcount && !found; ++i)
            found = QByteArray(synset->words[i]).toLower() == last;
        free_synset(synset);
        return found;
    }

    // The attributes an adjective synset is a value of, through its head when it is a satellite: "shrill" (high)
    // pitch, "brief" (short) duration.
    static QList<long> attributes(long offset)
    {
        SynsetPtr synset = read_synset(ADJ, offset, nullptr);
        if (!synset)
            return {};
        QList<long> heads{offset};
        if (getsstype(synset->pos) == SATELLITE) {  // sstype holds how it reaches an antonym
            for (int i = 0; i < synset->ptrcount; ++i) {
                if (synset->ptrtyp[i] == SIMPTR)
                    heads << synset->ptroff[i];
            }
        }
        free_synset(synset);
        QList<long> found;
        for (const long head : heads) {
            SynsetPtr headSynset = read_synset(ADJ, head, nullptr);
            if (!headSynset)
                continue;
            for (int i = 0; i < headSynset->ptrcount; ++i) {
                if (headSynset->ptrtyp[i] == ATTRIBUTE && headSynset->ppos[i] == NOUN)
                    found << headSynset->ptroff[i];
            }
            free_synset(headSynset);
        }
        return found;
    }

    // An adjective of loudness or pitch, or of being heard, or one standing beside such a head: "loud", "muffled"
    // (soft), "shrill", "audible", "sonic".
    bool isSoundAdjective(long offset)
    {
        const QList<long> found = attributes(offset);
        return std::any_of(found.cbegin(), found.cend(),
                           [this](long attribute) { return isSoundProperty(attribute) || attribute == m_audibility; });
    }

    // An adjective of how long something lasts: "long", "brief" (short), "lengthy", "momentary".
    bool isDurationAdjective(long offset)
    {
        return attributes(offset).contains(m_duration);
    }

    QHash<long, unsigned> m_nounAnchors;
    QSet<long> m_soundVerbAnchors;
    QSet<long> m_actionVerbAnchors;
    long m_soundProperty = -1;
    long m_audibility = -1;
    long m_duration = -1;
    QHash<QString, WordFacts> m_facts;
    QHash<QString, WordFacts> m_entries;
    QHash<QByteArray, QList<QByteArray>> m_baseForms;
    QHash<long, unsigned> m_nounKinds;
    QHash<long, bool> m_soundVerbs;
    QHash<long, bool> m_actionVerbs;
};

}  // namespace

struct WordNetReader::State
{
    std::unique_ptr<WordNet> wordNet;
    QString directory;
    FILE *exceptions[ADV + 1] = {};
};

std::unique_ptr<WordNetReader> WordNetReader::open(const QString &directory)
{
    std::unique_ptr<WordNet> wordNet(WordNet::open(directory));
    if (!wordNet)
        return nullptr;
    std::unique_ptr<WordNetReader> reader(new WordNetReader);
    reader->m = std::make_unique<State>();
    reader->m->wordNet = std::move(wordNet);
    reader->m->directory = directory;
    for (int pos = NOUN; pos <= ADV; ++pos) {
        const QString path = directory + QStringLiteral("/%1.exc").arg(QLatin1String(partnames[pos]));
        reader->m->exceptions[pos] = std::fopen(QFile::encodeName(path).constData(), "r");
    }
    return reader;
}

WordNetReader::~WordNetReader()
{
    if (!m)
        return;
    for (FILE *file : m->exceptions) {
        if (file)
            std::fclose(file);
    }
}

WordFacts WordNetReader::entryFacts(const QByteArray &entry, int pos)
{
    return m->wordNet->partFacts(entry, pos);
}

QList<QByteArray> WordNetReader::entries(int pos) const
{
    QFile index(m->directory + QStringLiteral("/index.%1").arg(QLatin1String(partnames[pos])));
    QList<QByteArray> entries;
    if (!index.open(QIODevice::ReadOnly))
        return entries;
    while (!index.atEnd()) {
        const QByteArray line = index.readLine();
        if (line.startsWith(' '))  // the licence at the top
            continue;
        const qsizetype end = line.indexOf(' ');
        if (end > 0)
            entries << line.left(end);
    }
    return entries;
}

QByteArray WordNetReader::exceptionLine(const QByteArray &form, int pos)
{
    if (!m->exceptions[pos] || form.isEmpty())
        return {};
    QByteArray key = form;
    const char *line = bin_search(key.data(), m->exceptions[pos]);
    return line ? QByteArray(line).trimmed() : QByteArray();
}

WordFacts WordNetReader::facts(const QString &word)
{
    return m->wordNet->facts(word);
}

WordFacts WordNetReader::phraseFacts(const QStringList &words)
{
    return m->wordNet->entryFacts(words);
}

}  // namespace lexicon_tool
