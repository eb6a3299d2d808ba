#include "backup/ArchivedRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

// Records of every size, across block changes and beyond the largest block, keep their bytes
// after their store and their neighbours are gone.
TEST(ArchivedRecord, KeepsEachRecordWholeAcrossBlocksAndOutlivesItsStore) {
    constexpr qsizetype first = ArchivedRecord::Store::firstBlock;
    std::vector<qsizetype> sizes{ArchivedRecord::Store::maxBlock + 1};
    for (int round = 0; round < 12; ++round)
        sizes.insert(sizes.end(), {1, 410, first - 411, 2, first, 7, 3 * first});
    std::vector<std::pair<ArchivedRecord, QByteArray>> kept;
    {
        ArchivedRecord::Store store;
        std::vector<ArchivedRecord> all;
        for (size_t i = 0; i < sizes.size(); ++i)
            all.push_back(store.copy(pattern(sizes[i], int(i))));
        for (size_t i = 0; i < all.size(); i += 3)
            kept.emplace_back(all[i], pattern(sizes[i], int(i)));
    }
    for (const auto& [record, expected] : kept) {
        ASSERT_TRUE(record);
        ASSERT_EQ(record.bytes(), QByteArrayView(expected)) << expected.size();
    }
}

TEST(ArchivedRecord, AnEmptyRecordIsNone) {
    ArchivedRecord::Store store;
    EXPECT_FALSE(store.copy(QByteArrayView()));
    EXPECT_FALSE(store.copy(QByteArrayView("", 0)));
    EXPECT_FALSE(ArchivedRecord());
}

} // namespace
