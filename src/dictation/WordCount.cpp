#include "dictation/WordCount.h"

#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace parlivo {

namespace {

bool holdsWordCharacter(QStringView piece)
{
    for (const uint c : piece.toUcs4())
        if (QChar::isLetterOrNumber(c))
            return true;
    return false;
}

}  // namespace

int countWords(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int words = 0;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (holdsWordCharacter(QStringView(text).mid(start, end - start)))
            ++words;
        start = end;
    }
    return words;
}

}  // namespace parlivo
