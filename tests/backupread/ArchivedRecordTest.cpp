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
    const std::vector<qsizetype> sizes{1, 410, ArchivedRecord::Store::firstBlock - 411, 2, ArchivedRecord::Store::firstBlock,
                                       ArchivedRecord::Store::maxBlock + 1, 7, 3 * ArchivedRecord::Store::firstBlock};
    std::vector<ArchivedRecord> kept;
    {
        ArchivedRecord::Store store;
        std::vector<ArchivedRecord> all;
        for (int round = 0; round < 40; ++round) {
            for (size_t i = 0; i < sizes.size(); ++i)
                all.push_back(store.copy(pattern(sizes[i], round * 8 + int(i))));
        }
        for (size_t i = 0; i < all.size(); i += 3)
            kept.push_back(all[i]);
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t i = k * 3;
        const QByteArray expected = pattern(sizes[i % sizes.size()], int(i));
        ASSERT_TRUE(kept[k]);
        ASSERT_EQ(kept[k].bytes(), QByteArrayView(expected)) << "record " << i;
    }
}

TEST(ArchivedRecord, AnEmptyRecordIsNone) {
    ArchivedRecord::Store store;
    EXPECT_FALSE(store.copy(QByteArrayView()));
    EXPECT_FALSE(store.copy(QByteArrayView("", 0)));
    EXPECT_FALSE(ArchivedRecord());
}

} // namespace
