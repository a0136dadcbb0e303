/*
 * Names the key chords and selections for the paste's log lines.
 */
#pragma once

#include "platform/KeySender.h"
#include "platform/PasteSelections.h"

#include <QString>

// The words the paste's log lines use.
namespace parlivo::paste {

inline QString chordName(KeySender::Chord chord)
{
    // Every chord but Shift+Insert is named Ctrl+V.
    return chord == KeySender::Chord::shiftInsert ? QStringLiteral("Shift+Insert") : QStringLiteral("Ctrl+V");
}

inline QString selectionName(Selection which)
{
    // Every selection but the clipboard is named the primary selection.
    return which == Selection::clipboard ? QStringLiteral("clipboard") : QStringLiteral("primary selection");
}

}  // namespace parlivo::paste
