#include "backup/ArchivedRecord.h"

#include "platform/BulkMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

ArchivedRecord::ArchivedRecord(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    const auto owner = std::make_shared<const QByteArray>(bytes);
    m_data = std::shared_ptr<const char>(owner, owner->constData());
    m_size = owner->size();
}

ArchivedRecord ArchivedRecord::Store::copy(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    if (bytes.size() > m_room) {
        const qsizetype size = std::max(m_nextBlock, bytes.size());
        std::shared_ptr<char[]> block = BulkMemory::block(size_t(size));
        if (!block)
            throw std::bad_alloc();
        m_free = block.get();
        m_room = size;
        m_block = std::move(block);
        m_nextBlock = std::min(m_nextBlock * 2, maxBlock);
    }
    std::memcpy(m_free, bytes.data(), size_t(bytes.size()));
    ArchivedRecord record(m_block, m_free, bytes.size());
    m_free += bytes.size();
    m_room -= bytes.size();
    return record;
}
