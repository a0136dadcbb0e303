#pragma once

#include <QString>
#include <QTextDocument>

// A tooltip that shows `text` as it is. Qt draws a tooltip as rich text whenever it looks like markup, so
// such a text is escaped (spaces and line breaks kept); any other text is returned unchanged.
inline QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}
