#pragma once
// The desktop's clipboard. Files go on it as the file managers put them there (text/uri-list and
// GNOME's copied-files list), so that a paste into a chat application attaches them.

#include <QList>
#include <QString>
#include <QUrl>

namespace Pasteboard {

// Replaces the clipboard's content with these files.
void setFiles(const QList<QUrl>& files);
// The local files on the clipboard, in order; empty when it holds none.
QList<QUrl> files();

// Replaces the clipboard's content with plain text.
void setText(const QString& text);
// The clipboard's plain text; empty when it holds none.
QString text();

// Empties the clipboard.
void clear();

} // namespace Pasteboard
