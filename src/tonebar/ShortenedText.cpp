#include "tonebar/ShortenedText.h"

#include "service/NetworkService.h"

QString parlivo::shortenedText(const QString &text, int maxCharacters)
{
    const QString head = firstCharacters(text, maxCharacters);
    return head.size() < text.size() ? head + "..." : text;
}
