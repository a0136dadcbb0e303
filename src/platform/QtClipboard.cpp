#include "platform/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Selection protocol targets and formats Qt makes up from others: they are not content.
bool isSynthesised(const QString &format)
{
    static const QStringList skipped{"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE",
                                     "INSERT_SELECTION", "INSERT_PROPERTY", "application/x-qt-image"};
    return skipped.contains(format);
}

}  // namespace

ClipboardSnapshot QtClipboard::snapshot()
{
    ClipboardSnapshot snap;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(m_mode);
    if (!data)
        return snap;
    for (const QString &format : data->formats()) {
        if (isSynthesised(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty() || format.startsWith(QLatin1String("text/")))
            snap.formats.append({format, bytes});
    }
    return snap;
}

void QtClipboard::setText(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    m_lastSet = data;
    m_lastText = text;
    QGuiApplication::clipboard()->setMimeData(data, m_mode);
}

bool QtClipboard::holdsLastSetText()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_lastSet || clipboard->mimeData(m_mode) != m_lastSet.data())
        return false;
    // On X11 another client's copy (or selection) takes the ownership away (and Qt drops our data).
    const bool owned = m_mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !owned)
        return false;
    return m_lastSet->text() == m_lastText;
}

void QtClipboard::restore(const ClipboardSnapshot &snapshot)
{
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    m_lastSet = nullptr;
    QGuiApplication::clipboard()->setMimeData(data, m_mode);
}
