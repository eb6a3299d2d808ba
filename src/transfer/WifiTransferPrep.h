#pragma once
// Before anything picked for the Wi-Fi transfer is served, each picked folder is replaced by
// one zip archive of it (the folder itself at the top of the archive), since a phone's browser
// downloads one file per link. Plain files pass unchanged and are never copied.
//
// Archives go to "Ferrolin-Transfert" in the scratch folder (on disk: a folder may be large),
// named after the folder with ".zip"; an earlier archive of the same name is replaced, and
// archives stay there after the transfer. Each file to serve is recorded as it is now (see
// ServedFile), so that the server never serves another one put in its place. Blocking: the page
// runs it in the background.

#include "platform/Background.h"
#include "transfer/ServedFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace WifiTransferPrep {

// A picked folder whose archive could not be made, and the system's or the library's reason.
struct Failure {
    QString folder;
    QString cause;
    bool operator==(const Failure&) const = default;
};

struct Prepared {
    // The picked items in their order, each existing folder replaced by its archive; anything
    // else (a file, a path that no longer exists) stays as picked.
    QList<ServedFile> files;
    // The folders that could not be archived, in picked order: the page shows them as failed.
    QList<Failure> failed;
    // The work was asked to stop before it ended: both lists are empty and no archive it made
    // is left.
    bool stopped = false;
};

// A `stop` request is looked at before and after each folder's archive.
Prepared prepare(const QStringList& picked, const Background::Stop& stop = Background::Stop());

// The archive of one folder, named after it unless `name` is given, or why it cannot be made
// (nothing is left at its place then).
std::expected<QString, QString> zip(const QString& folder, const QString& name = {});

// The folder that receives the archives; empty when no private scratch folder can be made.
QString outputFolder();

} // namespace WifiTransferPrep
