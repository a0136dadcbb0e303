/*
 * Builds what a recording shares and offers it in a small pop-up menu. The clipboard contents and
 * the mailto address are made from the same items, and the menu's two actions call those builders
 * only when one is chosen. The menu owns nothing but its actions and deletes itself when closed.
 */
#include "pages/recordings/RecordingShareMenu.h"

#include "dictation/RecordingFiles.h"
#include "platform/Log.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>
#include <QWidget>

namespace recordings {

QMimeData *shareMimeData(const RecordingShareItems &items)
{
    // Returned unowned; QClipboard::setMimeData takes ownership of it.
    auto *data = new QMimeData;
    if (items.filePath)
        data->setUrls({QUrl::fromLocalFile(*items.filePath)});
    if (items.text && !items.text->isEmpty())
        data->setText(*items.text);
    else if (items.filePath)
        data->setText(*items.filePath);
    return data;
}

QUrl shareMailtoUrl(const RecordingShareItems &items)
{
    QStringList body;
    // Body example: text "Hi" and path "/a.wav" join as "Hi\n\n/a.wav"; a missing or empty text
    // leaves only the path.
    if (items.text && !items.text->isEmpty())
        body << *items.text;
    if (items.filePath)
        body << *items.filePath;
    // A subject is one line: a title made from a transcript's start may hold line breaks.
    QByteArray encoded = "mailto:?subject=" + QUrl::toPercentEncoding(parlivo::singleLineText(items.subject)) +
                         "&body=" + QUrl::toPercentEncoding(body.join(QStringLiteral("\n\n")));
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QMenu *showShareMenu(const RecordingShareItems &items, QWidget *anchor, std::optional<QPoint> globalPos)
{
    if (items.isEmpty() || !anchor || !anchor->isVisible() || !anchor->window()->isVisible())
        return nullptr;
    auto *menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("shareMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QStringLiteral("Copy"));
    // The items are captured by value because the menu outlives this call; with the menu as
    // context, the connection ends when the menu is deleted.
    QObject::connect(copy, &QAction::triggered, menu,
                     [items] { QApplication::clipboard()->setMimeData(shareMimeData(items)); });
    QAction *email = menu->addAction(QStringLiteral("Email"));
    QObject::connect(email, &QAction::triggered, menu, [items] {
        if (!QDesktopServices::openUrl(shareMailtoUrl(items)))
            parlivo::logLine(QStringLiteral("❌ Failed to open the e-mail program"));
    });
    menu->popup(globalPos.value_or(anchor->mapToGlobal(QPoint(0, anchor->height()))));
    return menu;
}

}  // namespace recordings
