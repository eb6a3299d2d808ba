#pragma once
// One backed-up file as a file list describes it. Entries are equal, hash alike and are
// identified by their file id alone, whatever their other fields hold.

#include "backup/ArchivedRecord.h"
#include "backup/BackupFileID.h"
#include "backup/MBFileInfo.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QSharedData>
#include <QString>

#include <functional>
#include <optional>

// A record already decoded, or none, kept apart from its entry: the entries of a modern file list
// have none, and each of their hundreds of thousands of entries stays small (one pointer here).
// Copies share it.
class DecodedRecord {
public:
    DecodedRecord() = default;
    DecodedRecord(std::nullopt_t) {}
    DecodedRecord(MBFileInfoBox box) : m_shared(new Shared(std::move(box))) {}
    explicit operator bool() const { return m_shared; }
    const MBFileInfoBox* operator->() const { return &m_shared->box; }
    const MBFileInfoBox& operator*() const { return m_shared->box; }

private:
    struct Shared : QSharedData {
        explicit Shared(MBFileInfoBox value) : box(std::move(value)) {}
        const MBFileInfoBox box;
    };
    QExplicitlySharedDataPointer<Shared> m_shared;
};

struct BackupEntry {
    BackupFileID fileID;
    QString domain;
    QString path;                         // relative to the domain
    ArchivedRecord blob;                  // the record from the file database
    DecodedRecord preMeta;                // the record already decoded by the legacy file list

    QString id() const { return fileID.toString(); }

    // The already decoded record, else the archived one, else the empty record.
    MBFileInfo meta() const;
    // meta()'s size, and its modification date in seconds since 1970 when it has a valid one,
    // without decoding the rest.
    qint64 recordedSize() const;
    std::optional<qint64> modified() const;

    bool operator==(const BackupEntry& other) const { return fileID == other.fileID; }
};

// Its members hold pointers to what they own and none into themselves, so lists of hundreds of
// thousands of entries grow by moving their bytes.
Q_DECLARE_TYPEINFO(BackupEntry, Q_RELOCATABLE_TYPE);

inline size_t qHash(const BackupEntry& entry, size_t seed = 0) noexcept {
    return qHash(entry.fileID, seed);
}

template <> struct std::hash<BackupEntry> {
    size_t operator()(const BackupEntry& entry) const noexcept { return qHash(entry.fileID); }
};
