#include "platform/TextOffsets.h"

#include <QList>

#include <algorithm>

namespace parlivo {

ToolkitTextRules textRulesForToolkit(const QString &toolkitName)
{
    if (toolkitName.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0)
        return {TextUnit::utf16, TextUnit::utf16};
    return {TextUnit::codePoint, TextUnit::utf8Byte};
}

qint64 lengthIn(const QString &s, TextUnit unit)
{
    switch (unit) {
    case TextUnit::utf16:
        return s.size();
    case TextUnit::codePoint:
        return s.toUcs4().size();
    case TextUnit::utf8Byte:
        return s.toUtf8().size();
    }
    return s.size();
}

qsizetype utf16Index(const QString &s, qint64 offset, TextUnit unit)
{
    if (offset <= 0)
        return 0;
    if (unit == TextUnit::utf16)
        return qsizetype(std::min<qint64>(offset, s.size()));
    qsizetype i = 0;
    for (qint64 n = 0; n < offset && i < s.size(); ++n)
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return i;
}

std::optional<InsertionPlan> planInsertion(const QString &value, qint64 location, qint64 length,
                                           const QString &text, ToolkitTextRules rules)
{
    if (location < 0 || length < 0)
        return std::nullopt;
    const qint64 total = lengthIn(value, rules.offsets);
    const qint64 start = std::min(location, total);
    const qint64 count = std::min(total - start, length);

    const qsizetype from = utf16Index(value, start, rules.offsets);
    const qsizetype to = utf16Index(value, start + count, rules.offsets);

    InsertionPlan plan;
    plan.newValue = value.left(from) + text + value.mid(to);
    plan.replaceStart = start;
    plan.replaceEnd = start + count;
    plan.insertLength = lengthIn(text, rules.insertLength);
    plan.caretAfter = start + lengthIn(text, rules.offsets);
    return plan;
}

}  // namespace parlivo
