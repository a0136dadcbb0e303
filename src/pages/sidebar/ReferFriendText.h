#pragma once

// The texts and links of the refer-a-friend sheet, free of widgets.

#include <QString>

namespace parlivo {

// The application's page the invitation points to.
inline constexpr char kAppStoreURL[] = "https://parlivo.app";
inline constexpr char kReferEmailSubject[] = "Parlivo: AI Voice Typing";

// The invitation text the sidebar hands the sheet; the page address follows it directly.
QString referShareMessage();

// Percent-encodes every character outside the unreserved set and ! $ ' ( ) * , ; : / ? @, as UTF-8 bytes with
// upper-case hex digits. & = + and # are encoded too, so a value cannot end its parameter early.
QString percentEncodeQueryValue(const QString &text);

// "mailto:?subject=<subject>&body=<text>", both encoded.
QString referEmailLink(const QString &shareText);

}  // namespace parlivo
