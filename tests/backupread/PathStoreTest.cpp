#include "backup/PathStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each path reads back as QString::fromUtf8() reads it, whatever its bytes and its neighbours':
// a sequence cut short at the end of one path does not run into the next one, and a byte order
// mark is skipped at the start of every path, kept elsewhere.
TEST(PathStore, DecodesEachPathAsFromUtf8Does) {
    const std::vector<QByteArray> paths{
        "Media/DCIM/100APPLE/IMG_0001.HEIC",
        "\xEF\xBB\xBF"
        "bom/first",
        "cut/\xC3", // a two-byte sequence cut short
        "\xA9"
        "alone",                  // a continuation byte alone
        "Library/\xE2\x82",       // a three-byte sequence cut short
        "\xF0\x9F\x98\x80/emoji", // beyond the basic plane: a surrogate pair
        "overlong/\xC0\xAF",
        "surrogate/\xED\xA0\x80",
        "beyond/\xF4\x90\x80\x80",
        QByteArray("nul\0inside", 10),
        "Photos/\xC3\xA9t\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.jpg",
        "\xEF\xBB\xBF",
        "inside/\xEF\xBB\xBF",
    };
    PathStore store;
    std::vector<QString> decoded;
    for (int round = 0; round < 2; ++round) {
        for (const QByteArray& path : paths)
            decoded.push_back(store.add(path));
    }
    for (size_t i = 0; i < decoded.size(); ++i) {
        const QString expected = QString::fromUtf8(paths[i % paths.size()]);
        EXPECT_EQ(decoded[i], expected) << i;
        EXPECT_EQ(decoded[i].size(), expected.size()) << i;
        // Ended like any string: what reads the nul-terminated text sees the path alone.
        EXPECT_EQ(decoded[i].utf16()[decoded[i].size()], 0) << i;
    }
    EXPECT_TRUE(store.add(QByteArrayView("", 0)).isEmpty());
    EXPECT_FALSE(store.add(QByteArrayView("", 0)).isNull());
}

// Paths across block changes, and one longer than a block, keep their text after the store and
// their neighbours are gone; a path changed changes alone, its block and its copies left as
// they were.
TEST(PathStore, PathsOutliveTheirStoreAndChangeAlone) {
    const auto pathOf = [](qsizetype i) {
        return QByteArray("Library/Caches/") + QByteArray::number(i) + QByteArray(i % 97, 'x');
    };
    std::vector<QString> kept;
    QString changed;
    QString copy;
    {
        PathStore store;
        std::vector<QString> all;
        for (qsizetype i = 0; i < 4000; ++i)
            all.push_back(store.add(pathOf(i)));
        all.push_back(store.add(QByteArray(PathStore::blockSize + 1, 'y')));
        for (size_t i = 0; i < all.size(); i += 7)
            kept.push_back(all[i]);
        kept.push_back(all.back());
        copy = all[10];
        changed = all[10];
    }
    changed.append(QStringLiteral("/more"));
    changed[0] = u'l';
    for (size_t k = 0; k + 1 < kept.size(); ++k)
        ASSERT_EQ(kept[k], QString::fromUtf8(pathOf(qsizetype(k) * 7))) << k;
    EXPECT_EQ(kept.back(), QString(PathStore::blockSize + 1, u'y'));
    EXPECT_EQ(copy, QString::fromUtf8(pathOf(10)));
    EXPECT_EQ(changed, "l" + QString::fromUtf8(pathOf(10)).mid(1) + "/more");
    EXPECT_EQ(kept[2], QString::fromUtf8(pathOf(14)));

    // The last path of a block, its only owner, grows and goes like any string.
    QString alone = PathStore().add("DCIM/100APPLE");
    QString expected = QStringLiteral("DCIM/100APPLE");
    for (int i = 0; i < 5000; ++i) {
        alone += QStringLiteral("/IMG_0001.HEIC");
        expected += QStringLiteral("/IMG_0001.HEIC");
    }
    EXPECT_EQ(alone, expected);
}

} // namespace
