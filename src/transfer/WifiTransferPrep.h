#pragma once
// Before anything picked for the Wi-Fi transfer is served, each picked folder is replaced by
// one zip archive of it (the folder itself at the top of the archive), since a phone's browser
// downloads one file per link. Plain files pass unchanged and are never copied.
//
// Archives go to "Ferrolin-Transfert" in the private temporary folder, named after the folder
// with ".zip"; an earlier archive of the same name is replaced, and archives stay there after
// the transfer. Blocking: the page runs it in the background.

#include <QString>
#include <QStringList>

#include <optional>

namespace WifiTransferPrep {

struct Prepared {
    QStringList items;  // what is served, in the picked order
    QStringList failed; // the picked folders whose archive could not be made
};

// The picked items in their order, each existing folder replaced by its archive; a folder whose
// archive cannot be made is named in `failed` instead, for the page to show, and anything else
// (a file, a path that no longer exists) stays as picked.
Prepared prepareItems(const QStringList& picked);

// The served items of prepareItems() alone.
QStringList prepare(const QStringList& picked);

// The archive of one folder, or nothing when it cannot be made.
std::optional<QString> zip(const QString& folder);

// The folder that receives the archives.
QString outputFolder();

} // namespace WifiTransferPrep
