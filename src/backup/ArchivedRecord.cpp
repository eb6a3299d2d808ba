/*
 * Reads and makes the three forms of a record. The store appends records to its current block, and
 * each takes a share of that block, so a record outlives both the store and the store's move to a
 * new block. On reading, the kind decides how the pointer and the number beside it are understood:
 * packed fields are copied straight out, while an archive, held or fetched from the source, is
 * parsed anew at each call.
 */
#include "backup/ArchivedRecord.h"

#include "platform/BulkMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A decoded record packed: its numbers, then the key's bytes.
struct Packed {
    qint64 size;
    qint64 protectionClass;
    qint64 mode;
    qint64 modified; // seconds since 1970
    qint32 keySize;  // -1 without a key
    // 0 without a date, 1 with one, 2 with one beyond the dates the program can show (invalid).
    qint8 modifiedKind;
};

// Copying the bytes out avoids reading a Packed through a char pointer; `data` must hold at least
// sizeof(Packed) bytes.
Packed unpack(const char* data) {
    Packed packed;
    std::memcpy(&packed, data, sizeof packed);
    return packed;
}

} // namespace

ArchivedRecord::ArchivedRecord(const QByteArray& bytes) {
    // A record beyond 2 GB is no file record: it counts as none.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<qint32>::max())
        return;
    const auto owner = std::make_shared<const QByteArray>(bytes);
    // This pointer shares ownership of the whole array but points at its bytes, which therefore
    // live as long as any copy of the record.
    m_data = std::shared_ptr<const char>(owner, owner->constData());
    m_size = qint32(owner->size());
}

MBFileInfo ArchivedRecord::info(const BackupFileID& fileID) const {
    if (m_size <= 0)
        return {};
    if (m_kind != Kind::packed) {
        // For a stored record m_size is the row, not a length. The raw view copies nothing and
        // relies on m_data staying alive during the parse.
        const QByteArray archive =
            m_kind == Kind::stored ? reinterpret_cast<const Source*>(m_data.get())->archive(m_size, fileID)
                                   : QByteArray::fromRawData(m_data.get(), m_size);
        std::optional<MBFileInfo> info = MBFileInfo::parse(archive);
        return info ? std::move(*info) : MBFileInfo();
    }
    const Packed packed = unpack(m_data.get());
    MBFileInfo info;
    info.size = packed.size;
    info.protectionClass = packed.protectionClass;
    info.mode = packed.mode;
    if (packed.modifiedKind == 1)
        info.mtime = QDateTime::fromSecsSinceEpoch(packed.modified, Qt::UTC);
    else if (packed.modifiedKind == 2)
        info.mtime = QDateTime();
    // A key of 0 bytes is still a key, unlike -1. The bytes are copied, so the result doesn't
    // depend on the block.
    if (packed.keySize >= 0)
        info.encKey = QByteArray(m_data.get() + sizeof(Packed), packed.keySize);
    return info;
}

qint64 ArchivedRecord::size(const BackupFileID& fileID) const {
    if (m_kind == Kind::packed)
        return unpack(m_data.get()).size;
    return info(fileID).size;
}

std::optional<qint64> ArchivedRecord::modified(const BackupFileID& fileID) const {
    if (m_kind == Kind::packed) {
        const Packed packed = unpack(m_data.get());
        return packed.modifiedKind == 1 ? std::optional<qint64>(packed.modified) : std::nullopt;
    }
    const std::optional<QDateTime> mtime = info(fileID).mtime;
    return mtime && mtime->isValid() ? std::optional<qint64>(mtime->toSecsSinceEpoch()) : std::nullopt;
}

// Whatever room the old block has left is given up; its records keep it alive. A failed allocation
// throws before any member changes.
void ArchivedRecord::Store::reserve(qsizetype size) {
    if (size <= m_room)
        return;
    const qsizetype blockSize = std::max(m_nextBlock, size);
    std::shared_ptr<char[]> block = BulkMemory::block(size_t(blockSize));
    if (!block)
        throw std::bad_alloc();
    m_free = block.get();
    m_room = blockSize;
    m_block = std::move(block);
    // Blocks run 64 KB, 128 KB and so on up to 32 MB. An oversized record doubles the next size
    // too: after a first record of 100 KB in its own block, the next block has 128 KB.
    m_nextBlock = std::min(m_nextBlock * 2, maxBlock);
}

ArchivedRecord ArchivedRecord::Store::copy(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<qint32>::max())
        return {};
    reserve(bytes.size());
    std::memcpy(m_free, bytes.data(), size_t(bytes.size()));
    ArchivedRecord record(m_block, m_free, bytes.size(), Kind::archive);
    m_free += bytes.size();
    m_room -= bytes.size();
    return record;
}

ArchivedRecord ArchivedRecord::Store::pack(const MBFileInfo& info) {
    // The key is merely viewed here, and copied into the block before `info` can go away.
    MBFileFields fields{info.size, info.protectionClass, info.mode, std::nullopt, std::nullopt};
    if (info.encKey)
        fields.encKey = QByteArrayView(*info.encKey);
    const bool dated = info.mtime && info.mtime->isValid();
    return pack(fields, dated ? info.mtime->toSecsSinceEpoch() : 0, dated ? 1 : info.mtime ? 2 : 0);
}

ArchivedRecord ArchivedRecord::Store::decode(QByteArrayView bytes) {
    bool unsure = false;
    const std::optional<MBFileFields> fields = MBFileInfo::fields(bytes, unsure);
    // This must be asked before `fields` is looked at: when unsure, the quick reading is dropped,
    // whatever it gave, and the slower tree parse decides.
    if (unsure) {
        const std::optional<MBFileInfo> info = MBFileInfo::parseTree(bytes.toByteArray());
        return info ? pack(*info) : ArchivedRecord();
    }
    if (!fields)
        return {};
    // A date counts as MBFileInfo's would: beyond the dates it can hold, it is invalid.
    qint8 modifiedKind = 0;
    if (fields->lastModified)
        modifiedKind = QDateTime::fromSecsSinceEpoch(*fields->lastModified, Qt::UTC).isValid() ? 1 : 2;
    return pack(*fields, modifiedKind == 1 ? *fields->lastModified : 0, modifiedKind);
}

ArchivedRecord ArchivedRecord::Store::pack(const MBFileFields& fields, qint64 modified, qint8 modifiedKind) {
    // SQLite holds no value of 2 GB, so every key it gave fits the count.
    const qsizetype keySize = fields.encKey ? fields.encKey->size() : -1;
    // The cap leaves 64 bytes for the fixed fields, so that the record's whole size still fits the
    // 32-bit m_size. A missing key passes through as -1.
    const Packed packed{fields.size,
                        fields.protectionClass,
                        fields.mode,
                        modified,
                        qint32(std::min<qsizetype>(keySize, std::numeric_limits<qint32>::max() - 64)),
                        modifiedKind};
    // With 40 bytes of fixed fields, a key of 44 bytes makes a record of 84 that takes up 88 in
    // the block. The record itself keeps the unpadded 84.
    const qsizetype size = qsizetype(sizeof(Packed)) + std::max<qsizetype>(packed.keySize, 0);
    // Each record starts on an 8-byte boundary.
    const qsizetype padded = (size + 7) / 8 * 8;
    reserve(padded);
    std::memcpy(m_free, &packed, sizeof packed);
    if (packed.keySize > 0)
        std::memcpy(m_free + sizeof packed, fields.encKey->data(), size_t(packed.keySize));
    ArchivedRecord record(m_block, m_free, size, Kind::packed);
    m_free += padded;
    m_room -= padded;
    return record;
}
