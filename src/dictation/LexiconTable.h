#pragma once

// The word table the lexicon answers from (Lexicon.h): every entry of WordNet 3.0 with what the annotation rule
// needs to know of it, and WordNet's lists of irregular inflections. It is computed from the database when the app
// is built (tools/lexicon) and compiled into the app; nothing of WordNet is read at run time.

#include "dictation/Lexicon.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace transcription {

// Parts of speech, in WordNet's order.
enum LexiconPart : unsigned { kNounPart = 0, kVerbPart = 1, kAdjectivePart = 2, kAdverbPart = 3, kPartCount = 4 };

struct LexiconTable
{
    // The entries, lower case with '_' between words, in byte order, in blocks of kEntryBlock: each entry is the
    // length of what it shares with the one before in its block (a byte; 0 for a block's first), the rest of it,
    // and '\0'.
    const char *entryText;
    const std::uint32_t *entryBlockStarts;  // where each block starts
    std::size_t entryCount;
    const std::uint16_t *entryFacts;  // for each entry, its index in `facts`
    const std::uint64_t *facts;       // packed facts (packFacts)
    std::size_t factsCount;

    // For each part of speech, the irregular forms: lines "form base [base...]" ended by '\0', by form in byte order.
    const char *exceptionText[kPartCount];
    const std::uint32_t *exceptionStarts[kPartCount];  // exceptionCount + 1 each
    std::size_t exceptionCount[kPartCount];

    const char *source;  // the folder the database was read from
};

constexpr std::size_t kEntryBlock = 16;

// The table built with the app: empty when the build found no WordNet.
const LexiconTable &lexiconTable();

// The facts of one entry, over every part of speech it is, in 64 bits: which parts (bits 0-3, by LexiconPart),
// the noun's and the verb's sense counts (8 bits each), the noun kinds of its two first senses and of its first
// (12 bits each), then language, soundVerb, changeVerb, soundAdjective, headSynonym, durationAdjective.
constexpr unsigned kFactsPartShift = 0;
constexpr unsigned kFactsNounSensesShift = 4;
constexpr unsigned kFactsVerbSensesShift = 12;
constexpr unsigned kFactsNounKindsShift = 20;
constexpr unsigned kFactsPrimaryKindsShift = 32;
constexpr unsigned kFactsLanguageBit = 44;
constexpr unsigned kFactsSoundVerbBit = 45;
constexpr unsigned kFactsChangeVerbBit = 46;
constexpr unsigned kFactsSoundAdjectiveBit = 47;
constexpr unsigned kFactsHeadSynonymBit = 48;
constexpr unsigned kFactsDurationAdjectiveBit = 49;
constexpr unsigned kFactsMaxSenses = 255;
constexpr unsigned kFactsMaxKinds = 4095;

// An entry's facts (the union of each part of speech it is) packed; `parts` says which parts it is.
constexpr std::uint64_t packFacts(const WordFacts &facts)
{
    const auto bit = [](bool on, unsigned at) { return std::uint64_t(on) << at; };
    return bit(facts.noun, kFactsPartShift + kNounPart) | bit(facts.verb, kFactsPartShift + kVerbPart)
           | bit(facts.adjective, kFactsPartShift + kAdjectivePart) | bit(facts.adverb, kFactsPartShift + kAdverbPart)
           | std::uint64_t(facts.nounSenses) << kFactsNounSensesShift
           | std::uint64_t(facts.verbSenses) << kFactsVerbSensesShift
           | std::uint64_t(facts.nounKinds) << kFactsNounKindsShift
           | std::uint64_t(facts.primaryKinds) << kFactsPrimaryKindsShift | bit(facts.language, kFactsLanguageBit)
           | bit(facts.soundVerb, kFactsSoundVerbBit) | bit(facts.changeVerb, kFactsChangeVerbBit)
           | bit(facts.soundAdjective, kFactsSoundAdjectiveBit) | bit(facts.headSynonym, kFactsHeadSynonymBit)
           | bit(facts.durationAdjective, kFactsDurationAdjectiveBit);
}

// Adds to `facts` what a packed entry is as `part`; nothing when it is no entry of that part.
constexpr void addPartFacts(WordFacts *facts, std::uint64_t packed, LexiconPart part)
{
    if (!(packed >> (kFactsPartShift + part) & 1))
        return;
    const auto field = [packed](unsigned shift, unsigned mask) { return unsigned(packed >> shift) & mask; };
    const auto flag = [packed](unsigned at) { return bool(packed >> at & 1); };
    facts->known = true;
    switch (part) {
    case kNounPart:
        facts->noun = true;
        facts->nounSenses = std::max(facts->nounSenses, int(field(kFactsNounSensesShift, kFactsMaxSenses)));
        facts->nounKinds |= field(kFactsNounKindsShift, kFactsMaxKinds);
        facts->primaryKinds |= field(kFactsPrimaryKindsShift, kFactsMaxKinds);
        facts->language = facts->language || flag(kFactsLanguageBit);
        facts->headSynonym = facts->headSynonym || flag(kFactsHeadSynonymBit);
        break;
    case kVerbPart:
        facts->verb = true;
        facts->verbSenses = std::max(facts->verbSenses, int(field(kFactsVerbSensesShift, kFactsMaxSenses)));
        facts->soundVerb = facts->soundVerb || flag(kFactsSoundVerbBit);
        facts->changeVerb = facts->changeVerb || flag(kFactsChangeVerbBit);
        break;
    case kAdjectivePart:
        facts->adjective = true;
        facts->soundAdjective = facts->soundAdjective || flag(kFactsSoundAdjectiveBit);
        facts->durationAdjective = facts->durationAdjective || flag(kFactsDurationAdjectiveBit);
        break;
    case kAdverbPart:
        facts->adverb = true;
        break;
    case kPartCount:
        break;
    }
}

}  // namespace transcription
