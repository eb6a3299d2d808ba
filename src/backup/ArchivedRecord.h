#pragma once
// The record of one backed-up file as the file database holds it, kept in a block that the
// records of a whole file list share. A file list of hundreds of thousands of files then costs a
// few large blocks instead of an allocation, and a page fault every few records. Copies share the
// block, which lives as long as any record in it.
//
// A record is kept either as its archive (the keyed archive of the database, decoded when asked
// for), or already decoded, packed into a few dozen bytes (a fifth of its archive's size), or
// left in its file list as the number of its row, read and decoded each time it is asked for:
// the reader of a file list decodes the records its caller needs at once and leaves the others
// where they are, which costs neither their decoding nor their memory for the many that are
// never shown.

#include "backup/BackupFileID.h"
#include "backup/MBFileInfo.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

class ArchivedRecord {
public:
    // Where records left in their file list are read from, from any thread.
    class Source {
    public:
        virtual ~Source() = default;
        // The archive of the record of row `row`, the record of file `fileID`; empty when there is
        // none, it cannot be read or the row holds another file.
        virtual QByteArray archive(qint64 row, const BackupFileID& fileID) const = 0;
    };

    ArchivedRecord() = default;
    ArchivedRecord(std::nullopt_t) {}
    // A record in a block of its own.
    ArchivedRecord(const QByteArray& bytes);
    // The record of row `row` (above 0) of `source`, which `owner` keeps alive (it may own more
    // than the source: the records of one thread share one owner rather than one count).
    ArchivedRecord(const std::shared_ptr<const void>& owner, const Source* source, qint32 row)
        : m_data(owner, reinterpret_cast<const char*>(source)), m_size(row), m_kind(Kind::stored) {}

    // False for no record (an empty one counts as none). A record left in its list counts as one,
    // whatever it reads as.
    explicit operator bool() const { return m_size > 0; }
    // The archive's bytes; empty for a record kept decoded or left in its list.
    QByteArrayView bytes() const {
        return m_kind == Kind::archive ? QByteArrayView(m_data.get(), m_size) : QByteArrayView();
    }
    // The record's fields; the empty record for none or an archive that holds none. `fileID` is
    // the file the record describes, which a record left in its list is read for.
    MBFileInfo info(const BackupFileID& fileID) const;
    // The recorded size, and the modification date in seconds since 1970 (nothing without a valid
    // one), as info() gives them, without a copy of the key.
    qint64 size(const BackupFileID& fileID) const;
    std::optional<qint64> modified(const BackupFileID& fileID) const;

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
    enum class Kind : qint8 { archive, packed, stored };

    // Points at the record's bytes and owns a share of the block that holds them.
    ArchivedRecord(const std::shared_ptr<const char[]>& block, const char* data, qsizetype size, Kind kind)
        : m_data(block, data), m_size(qint32(size)), m_kind(kind) {}

    // The record's bytes, or its source (stored); the byte count, or the row (stored).
    std::shared_ptr<const char> m_data;
    qint32 m_size = 0;
    Kind m_kind = Kind::archive;
};
