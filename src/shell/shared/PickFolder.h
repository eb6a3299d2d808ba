#pragma once
// Where the open panels of the light-copy and print pages start: the folder the user last picked
// from (user default "lastPickedFolder"), or the Pictures folder.

#include <QList>
#include <QUrl>

namespace PickFolder {

// The remembered folder when something still exists at its path, else the Pictures folder.
QUrl start();

// Remembers the folder of the first chosen item, or the item itself when it is a folder; an empty
// choice changes nothing.
void remember(const QList<QUrl>& chosen);

} // namespace PickFolder
