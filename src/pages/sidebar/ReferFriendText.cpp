/*
 * Supplies the invitation text and builds the mailto link from it. Both the subject and the body
 * are percent-encoded, so an '&' in the text becomes %26 and a space becomes %20. The invitation
 * ends in a space so the page address can follow it directly.
 */
#include "pages/sidebar/ReferFriendText.h"

#include <QUrl>

namespace parlivo {

QString referShareMessage()
{
    return QString::fromUtf8("Check out Parlivo: AI Voice Typing! 🎤✨\n\n"
                             "Transform the way you type with Parlivo, the intelligent voice transcription app that "
                             "understands multiple languages and transcribes with incredible accuracy.\n\n"
                             "Just hold Alt+Super to record, release to transcribe and type!\n\n"
                             "Download now: ");
}

QString percentEncodeQueryValue(const QString &text)
{
    // Left as they are besides letters, digits and - . _ ~ (which QUrl never encodes).
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$'()*,;:/?@"));
}

// The mailto link has no recipient, only the subject and body query values. For example, a body "a
// b&c" becomes "&body=a%20b%26c".
QString referEmailLink(const QString &shareText)
{
    return "mailto:?subject=" + percentEncodeQueryValue(QString::fromUtf8(kReferEmailSubject)) +
           "&body=" + percentEncodeQueryValue(shareText);
}

}  // namespace parlivo
