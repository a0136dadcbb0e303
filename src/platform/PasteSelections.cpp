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

void PasteSelections::takeText(Selection which, const QString &text, const SavedSelection::Origin &over,
                               std::function<void(Take)> done)
{
    const Take take = setTextOver(which, text, over);
    QMetaObject::invokeMethod(this, [done = std::move(done), take] { done(take); }, Qt::QueuedConnection);
}

void PasteSelections::putBack(Selection which, const SelectionContent &content, const SelectionReader &keepTextFor,
                              qint64 keepUntilMs, std::function<void(Take)> done)
{
    const Take take = restore(which, content, keepTextFor, keepUntilMs) ? Take::taken : Take::failed;
    QMetaObject::invokeMethod(this, [done = std::move(done), take] { done(take); }, Qt::QueuedConnection);
}
