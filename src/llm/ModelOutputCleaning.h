#pragma once

#include <QString>

namespace parlivo {

// Turns a rewrite or translation from the local model into the bare text: removes chat-template markers, a
// reasoning block, a friendly preamble ("Sure! How about this:"), one pair of surrounding double quotes and
// trailing notes, then joins the lines with single spaces. May yield the empty text. Pure.
//
// A trailing note is removed only where it starts a new line, or where a note word with a colon ("Note:",
// "注：") opens a parenthesis or follows the end of a sentence; words such as "important" or "after" inside
// the text itself never cut it short.
QString cleanModelOutput(const QString &reply);

}  // namespace parlivo
