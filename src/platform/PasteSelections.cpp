#include "platform/PasteSelections.h"

qsizetype SelectionContent::size() const
{
    qsizetype total = 0;
    for (const Format &format : formats)
        total += format.data.size();
    return total;
}

QString SelectionContent::text() const
{
    for (const char *utf8 : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"}) {
        for (const Format &format : formats)
            if (format.target == QLatin1String(utf8))
                return QString::fromUtf8(format.data);
    }
    for (const Format &format : formats)
        if (format.target == QLatin1String("STRING"))
            return QString::fromLatin1(format.data);
    return {};
}
