#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// GNOME's file managers put copied files here, as "copy" and one URI a line; chat applications
// built on GTK look for it when they paste.
const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

QClipboard* clipboard() {
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

namespace Pasteboard {

void setFiles(const QList<QUrl>& files) {
    QClipboard* board = clipboard();
    if (!board)
        return;
    auto* data = new QMimeData;
    data->setUrls(files);
    QByteArray gnome = "copy";
    for (const QUrl& file : files)
        gnome += '\n' + file.toEncoded();
    data->setData(gnomeCopiedFiles, gnome);
    board->setMimeData(data);
}

QList<QUrl> files() {
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data)
        return {};
    QList<QUrl> found;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            found << url;
    }
    return found;
}

void setText(const QString& text) {
    if (QClipboard* board = clipboard())
        board->setText(text);
}

QString text() {
    QClipboard* board = clipboard();
    return board ? board->text() : QString();
}

void clear() {
    if (QClipboard* board = clipboard())
        board->clear();
}

} // namespace Pasteboard
