/*
 * Builds a throwaway file tree under one temporary root and deletes it with POSIX calls. The
 * create and read functions resolve relative names against that root, and the destructor empties
 * it before QTemporaryDir's own removal runs.
 */
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

TestDir::TestDir() : m_dir(QDir::temp().filePath("ferrolin-testdir-XXXXXX")) {}

TestDir::~TestDir() {
    removeTree(m_dir.path());
}

void TestDir::removeTree(const QString& path) {
    const auto remove = [](const char* entry, const struct stat*, int kind, struct FTW*) {
        // FTW_DEPTH reports a folder after its contents, as FTW_DP, so it is empty by the time
        // rmdir runs.
        if (kind == FTW_DP)
            ::rmdir(entry);
        else
            ::unlink(entry);
        return 0;
    };
    // Folders that cannot be read or entered are opened up first, so that their contents go too.
    const auto openUp = [](const char* entry, const struct stat* info, int kind, struct FTW*) {
        // Keeps the mode bits and adds the owner's three: 0555 becomes 0755, 0000 becomes 0700.
        if (kind == FTW_D || kind == FTW_DNR)
            ::chmod(entry, (info->st_mode & 07777) | S_IRWXU);
        return 0;
    };
    const QByteArray root = QFile::encodeName(path);
    ::nftw(root.constData(), openUp, 32, FTW_PHYS);
    ::nftw(root.constData(), remove, 32, FTW_DEPTH | FTW_PHYS);
}

QString TestDir::createFile(const QString& relative, const QByteArray& bytes, std::optional<QDateTime> modified) {
    const QString absolute = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.flush(); // closing would write the buffer again and move the time
        if (modified)
            file.setFileTime(*modified, QFileDevice::FileModificationTime);
        file.close();
    }
    // The path comes back even when the file could not be opened.
    return absolute;
}

QString TestDir::createFolder(const QString& relative) {
    const QString absolute = m_dir.filePath(relative);
    QDir().mkpath(absolute);
    return absolute;
}

QByteArray TestDir::read(const QString& relative) const {
    QFile file(m_dir.filePath(relative));
    // A missing file and an empty one both read as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
