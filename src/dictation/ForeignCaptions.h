#pragma once

// Tells the captions whisper writes in the language it transcribes ("(música)", "(Applaus)", "(拍手)") from words
// said in that language.

#include <QString>
#include <QStringView>

namespace transcription {

class Lexicon;

// Whether `words` (what stands inside the brackets) is a caption of `language` (a whisper language code, "es",
// "pt"; "auto" or empty: of any language known here: Spanish, French, German, Portuguese, Italian, Russian, Chinese,
// Japanese, Arabic): made only of that language's caption words, at least one of them a sound ("música", "risas",
// "aplausos", "silencio", "ruido", "hablando"), the others what makes it ("perro", "teléfono"), how it sounds
// ("suave", "de fondo") or a joining word ("de", "y"): "(música de fondo)", "(llanto de bebé)", "(Musik läuft)",
// "(cane che abbaia)". Compounds that end in a sound word count as one ("Hundegebell"), and in scripts written
// without spaces the text is read as a run of caption words ("犬の鳴き声"). Any other word keeps the words. For
// any language, a sound word that is also an English word (`english` knows it: "late", "ride", "canto"; without
// it, any word of plain ASCII letters) is not enough by itself: said in an English sentence it is that word.
bool isForeignCaption(const QString &words, QStringView language, const Lexicon *english = nullptr);

}  // namespace transcription
