#pragma once
// One backed-up file as a file list describes it. Entries are equal, hash alike and are
// identified by their file id alone, whatever their other fields hold.

#include "backup/MBFileInfo.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

struct BackupEntry {
    QString fileID; // also the name under which the backup stores the file
    QString domain;
    QString path;                         // relative to the domain
    std::optional<QByteArray> blob;       // the archived record from the file database
    std::optional<MBFileInfoBox> preMeta; // the record already decoded by the legacy file list

    const QString& id() const { return fileID; }

    // The already decoded record, else the archived one, else the empty record.
    MBFileInfo meta() const;

    bool operator==(const BackupEntry& other) const { return fileID == other.fileID; }
};

inline size_t qHash(const BackupEntry& entry, size_t seed = 0) noexcept {
    return qHash(entry.fileID, seed);
}

template <> struct std::hash<BackupEntry> {
    size_t operator()(const BackupEntry& entry) const noexcept { return qHash(entry.fileID); }
};
