/*
 * Turns each picked path into a record of what stood there at that moment: the path with its links
 * resolved, the file's identity and the folders leading to it. A path that fails still gives a
 * record, with found left false and a refusal, so pickAll returns one entry per path, in the same
 * order.
 */
#include "transfer/ServedFile.h"

#include "platform/FileNames.h"
#include "transfer/TransferLog.h"

#include <QFileInfo>

#include <climits>
#include <cstdlib>

ServedFile ServedFile::pick(const QString& path) {
    // The name is taken before the links are resolved, so a picked link keeps its own name, not
    // its target's.
    ServedFile file{path, QFileInfo(path).fileName(), false, Refusal::missing, {}, {}};
    // The links on the way are resolved once, now: the file is later opened without following
    // any at its own place.
    char resolved[PATH_MAX];
    if (::realpath(FileNames::encode(path).constData(), resolved) == nullptr) {
        qCWarning(lcTransfer) << "A picked file cannot be found:" << path;
        return file;
    }
    file.path = FileNames::decode(resolved);
    auto found = FilePlace::find(file.path);
    if (!found) {
        qCWarning(lcTransfer) << "A picked item is not offered:" << path << "reason" << int(found.error());
        if (found.error() == FilePlace::Failure::notAFile)
            file.refusal = Refusal::notAFile;
        return file;
    }
    file.found = true;
    file.refusal = Refusal::none;
    file.identity = found->second;
    file.folders = std::move(found->first.folders);
    return file;
}

QList<ServedFile> ServedFile::pickAll(const QStringList& paths) {
    QList<ServedFile> files;
    files.reserve(paths.size());
    for (const QString& path : paths)
        files.append(pick(path));
    return files;
}
