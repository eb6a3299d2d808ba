#pragma once
// The test home as the space page sees it: files written there, and cleared between tests.

#include "platform/Paths.h"
#include "support/TestDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <optional>

namespace SpaceFixture {

inline void clearHome() {
    QDir home(Paths::home());
    for (const QFileInfo& entry :
         home.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink())
            TestDir::removeTree(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    TestDir::removeTree(home.filePath(".local/share/Trash"));
    // The Trash is made inside the data folder, which must exist.
    home.mkpath(".local/share");
}

// Writes `relative` in the home folder; a `size` without `bytes` makes a sparse file of that
// length.
inline QString put(const QString& relative, qint64 size, std::optional<QDateTime> modified = std::nullopt) {
    const QString path = QDir(Paths::home()).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.resize(size);
        if (modified)
            file.setFileTime(*modified, QFileDevice::FileModificationTime);
    }
    return path;
}

} // namespace SpaceFixture
