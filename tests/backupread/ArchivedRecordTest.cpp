/*
 * Checks the two ways a Store makes records: copy() keeps archive bytes as they are, and pack()
 * keeps the fields of an MBFileInfo. The records are made in large numbers and unusual sizes, then
 * read back and compared with their source.
 */
#include "backup/ArchivedRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// The seed is the record's index, so bytes taken from a neighbour's place do not match.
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
    // 1 + 410 + (first - 411) is exactly one first block, so the next record starts right at that
    // limit; the later sizes are as large as that block and three times larger.
    for (int round = 0; round < 12; ++round)
        sizes.insert(sizes.end(), {1, 410, first - 411, 2, first, 7, 3 * first});
    std::vector<std::pair<ArchivedRecord, QByteArray>> kept;
    {
        ArchivedRecord::Store store;
        std::vector<ArchivedRecord> all;
        for (size_t i = 0; i < sizes.size(); ++i)
            all.push_back(store.copy(pattern(sizes[i], int(i))));
        // Keeping one record in three lets neighbours go. As the sizes repeat every seven, the
        // twelve rounds still keep some of each size.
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
    // A view with a valid pointer but no length counts as empty too.
    EXPECT_FALSE(store.copy(QByteArrayView("", 0)));
    EXPECT_FALSE(ArchivedRecord());
}

// A record kept packed reads back as the record it was made from, whatever it holds, and its size
// and date read alone agree with it; packed records share blocks like archives.
TEST(ArchivedRecord, APackedRecordReadsBackWhole) {
    MBFileInfo full;
    full.size = 1'500'123;
    full.protectionClass = 3;
    full.mode = 0100644;
    full.mtime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    full.encKey = QByteArray(44, '\x2A');
    MBFileInfo extremes;
    extremes.size = -1;
    extremes.protectionClass = std::numeric_limits<qint64>::min();
    extremes.mode = std::numeric_limits<qint64>::max();
    extremes.mtime = QDateTime::fromSecsSinceEpoch(-86'400, Qt::UTC);
    extremes.encKey = QByteArray();
    MBFileInfo beyondDates;
    // Far more seconds than a QDateTime can count in milliseconds, so the date is set but not
    // valid, and modified() must then give none.
    beyondDates.mtime = QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint64>::max(), Qt::UTC);
    const std::vector<MBFileInfo> records{full, extremes, beyondDates, MBFileInfo()};

    ArchivedRecord::Store store;
    std::vector<ArchivedRecord> packed;
    // The four records take turns, so packed[i] was made from records[i % 4].
    for (int round = 0; round < 2000; ++round)
        packed.push_back(store.pack(records[size_t(round) % records.size()]));
    for (size_t i = 0; i < packed.size(); ++i) {
        const MBFileInfo& expected = records[i % records.size()];
        // Even the default MBFileInfo packs to a record that counts as present, unlike an empty
        // copy, though bytes() has nothing to show for it.
        ASSERT_TRUE(packed[i]);
        EXPECT_TRUE(packed[i].bytes().isEmpty());
        ASSERT_EQ(packed[i].info(BackupFileID()), expected) << i;
        EXPECT_EQ(packed[i].size(BackupFileID()), expected.size);
        const bool dated = expected.mtime && expected.mtime->isValid();
        EXPECT_EQ(packed[i].modified(BackupFileID()),
                  dated ? std::optional(expected.mtime->toSecsSinceEpoch()) : std::nullopt);
    }
}

} // namespace
