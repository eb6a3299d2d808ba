#pragma once
// The archived record of one backed-up file as the file database holds it, kept in a block that
// the records of a whole file list share. A file list of hundreds of thousands of files then
// costs a few large blocks instead of an allocation, and a page fault every few records.
// Copies share the block, which lives as long as any record in it.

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
    QByteArrayView bytes() const { return {m_data.get(), m_size}; }

    // Copies records into shared blocks, each new block twice as large as the one before, up to
    // maxBlock; a record larger than that gets a block of its own size.
    class Store {
    public:
        ArchivedRecord copy(QByteArrayView bytes);

        static constexpr qsizetype firstBlock = qsizetype(64) << 10;
        static constexpr qsizetype maxBlock = qsizetype(32) << 20;

    private:
        std::shared_ptr<const char[]> m_block;
        char* m_free = nullptr;
        qsizetype m_room = 0;
        qsizetype m_nextBlock = firstBlock;
    };

private:
    // Points at the record's bytes and owns a share of the block that holds them.
    ArchivedRecord(const std::shared_ptr<const char[]>& block, const char* data, qsizetype size)
        : m_data(block, data), m_size(size) {}

    std::shared_ptr<const char> m_data;
    qsizetype m_size = 0;
};
