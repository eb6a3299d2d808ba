/*
 * Makes a uniquely named folder and returns it behind a shared pointer; when the last owner lets
 * go, the destructor deletes the tree.
 */
#include "platform/TemporaryFolder.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

std::expected<std::shared_ptr<TemporaryFolder>, QString> TemporaryFolder::create(const QString& prefix) {
    const QString temporary = Paths::temporary();
    // An empty path would make QDir use the working folder.
    if (temporary.isEmpty())
        return std::unexpected(QString::fromLocal8Bit(std::strerror(EACCES)));
    for (int attempt = 0;; ++attempt) {
        const QString name = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString path = QDir(temporary).filePath(name);
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
            return std::shared_ptr<TemporaryFolder>(new TemporaryFolder(path));
        // Only a taken name is retried, with a new UUID: attempts 0 to 8, nine at most.
        if (errno != EEXIST || attempt == 8)
            return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

TemporaryFolder::~TemporaryFolder() {
    // Failing to remove scratch files costs nothing but space: ignored.
    QDir(m_path).removeRecursively();
}
