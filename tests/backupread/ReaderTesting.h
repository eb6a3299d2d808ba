#pragma once
// What the reader tests share: a backup folder whose path needs escaping in a URI, the scratch
// folder of a backup, and short ways to open a synthetic backup.

#include "SyntheticBackup.h"

#include "backup/IPhoneBackupReader.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ReaderTesting {

// Backups live under a folder whose name holds a blank, "?", "#" and "%", and are named so too.
inline const QString awkwardName = QStringLiteral("Sauvegarde ?#%41 été");

class Backups {
public:
    Backups() { QDir().mkpath(root()); }
    QString root() const { return m_dir.filePath(awkwardName); }
    // Writes `backup` in a fresh folder named `name` plus the awkward characters.
    PhoneBackup write(const SyntheticBackup& backup, const QString& name = "device") {
        return backup.write(QDir(root()).filePath(name + " " + awkwardName + QString::number(++m_count)));
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// Where the reader keeps a backup's decrypted copies: in the on-disk scratch folder.
inline QString scratchOf(const PhoneBackup& backup) {
    return QDir(Paths::temporary()).filePath("Ferrolin-sauvegarde-" + backup.id);
}

inline std::unique_ptr<IPhoneBackupReader>
openOrFail(const PhoneBackup& backup, const std::optional<QString>& password = QString("secret")) {
    auto reader = IPhoneBackupReader::open(backup, password);
    EXPECT_TRUE(reader.has_value()) << (reader ? "" : reader.error().message().toStdString());
    return reader ? std::move(*reader) : nullptr;
}

// Statements that make a file list whose "rowid" is a column of its own, numbering the rows
// 1, 2, 3, 1, 2, 3, ..., behind an index named as the table's key: a query plan then reads as a
// search by the rows' own numbers, and a row found by a number listed is mostly another.
inline const std::vector<QByteArray> rowidColumnAsKey = {
    "ALTER TABLE Files ADD COLUMN rowid INTEGER",
    "UPDATE Files SET rowid = _rowid_ % 3 + 1",
    "CREATE INDEX \"INTEGER PRIMARY KEY\" ON Files(rowid)",
};

// Every record left in the file list, none decoded as it is read.
inline bool noRecordNow(const QString&, QByteArrayView) {
    return false;
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList entryIDs(const std::vector<BackupEntry>& entries) {
    QStringList ids;
    for (const BackupEntry& entry : entries)
        ids << entry.fileID.toString();
    return ids;
}

// The permission bits of a file or folder, -1 when it is missing.
inline int unixMode(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace ReaderTesting
