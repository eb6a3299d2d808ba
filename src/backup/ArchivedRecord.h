#pragma once
// The record of one backed-up file as the file database holds it, kept in a block that the
// records of a whole file list share. A file list of hundreds of thousands of files then costs a
// few large blocks instead of an allocation, and a page fault every few records. Copies share the
// block, which lives as long as any record in it.
//
// A record is kept either as its archive (the keyed archive of the database, decoded when asked
// for) or already decoded, packed into a few dozen bytes: the reader of a file list decodes each
// record as it reads it and keeps it packed, a fifth of its archive's size.

#include "backup/MBFileInfo.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

class ArchivedRecord {
public:
    ArchivedRecord() = default;
    ArchivedRecord(std::nullopt_t) {}
    // A record in a block of its own.
    ArchivedRecord(const QByteArray& bytes);

    // False for no record (an empty one counts as none).
    explicit operator bool() const { return m_size > 0; }
    // The archive's bytes; empty for a record kept decoded.
    QByteArrayView bytes() const {
        return m_packed ? QByteArrayView() : QByteArrayView(m_data.get(), m_size);
    }
    // The record's fields; the empty record for none or an archive that holds none.
    MBFileInfo info() const;
    // The recorded size, and the modification date in seconds since 1970 (nothing without a valid
    // one), as info() gives them, without a copy of the key.
    qint64 size() const;
    std::optional<qint64> modified() const;

    // Copies records into shared blocks, each new block twice as large as the one before, up to
    // maxBlock; a record larger than that gets a block of its own size.
    class Store {
    public:
        ArchivedRecord copy(QByteArrayView bytes);
        // The record decoded, packed.
        ArchivedRecord pack(const MBFileInfo& info);
        // The record that the archive `bytes` holds, decoded as MBFileInfo::parse() decodes it,
        // packed; none when the archive holds no record.
        ArchivedRecord decode(QByteArrayView bytes);

        static constexpr qsizetype firstBlock = qsizetype(64) << 10;
        static constexpr qsizetype maxBlock = qsizetype(32) << 20;

    private:
        // Room for `size` bytes at m_free.
        void reserve(qsizetype size);
        // `modifiedKind` as the packed record counts it.
        ArchivedRecord pack(const MBFileFields& fields, qint64 modified, qint8 modifiedKind);

        std::shared_ptr<const char[]> m_block;
        char* m_free = nullptr;
        qsizetype m_room = 0;
        qsizetype m_nextBlock = firstBlock;
    };

private:
    // Points at the record's bytes and owns a share of the block that holds them.
    ArchivedRecord(const std::shared_ptr<const char[]>& block, const char* data, qsizetype size, bool packed)
        : m_data(block, data), m_size(qint32(size)), m_packed(packed) {}

    std::shared_ptr<const char> m_data;
    qint32 m_size = 0;
    bool m_packed = false;
};
