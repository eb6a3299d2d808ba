/*
 * Hashes the same bytes whole, in pieces of several lengths and in a single call, and expects one
 * 16-byte result from them all.
 */
#include "platform/Hash.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray hashOf(const QByteArray& bytes, qsizetype cut) {
    Hash::Xxh3_128 hasher;
    // The last piece is the remainder: 1'000'003 bytes cut by 4096 end in a piece of 579. The cut
    // must be above zero or the loop never advances.
    for (qsizetype at = 0; at < bytes.size(); at += cut)
        hasher.update(bytes.constData() + at, std::min(cut, bytes.size() - at));
    return hasher.finish();
}

TEST(Hash, Xxh3OfTheSameBytesIsTheSameHoweverTheyAreCutOrAtOnce) {
    // The library's own value for no bytes, high half first.
    EXPECT_EQ(Hash::Xxh3_128().finish().toHex(), "99aa06d3014798d86001c324468d497f");
    QByteArray bytes(1'000'003, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QByteArray whole = hashOf(bytes, bytes.size());
    ASSERT_EQ(whole.size(), 16);
    for (const qsizetype cut : {1, 63, 4096, 65'537})
        EXPECT_EQ(hashOf(bytes, cut), whole) << cut;
    EXPECT_EQ(Hash::xxh3_128(bytes.constData(), bytes.size()), whole);
    EXPECT_EQ(Hash::xxh3_128(bytes.constData(), 0).toHex(), "99aa06d3014798d86001c324468d497f");
    // One byte changed anywhere changes the hash.
    for (const qsizetype at : {qsizetype(0), bytes.size() / 2, bytes.size() - 1}) {
        QByteArray other = bytes;
        // Flipping the lowest bit makes the byte differ whatever it held, which writing a fixed
        // value would not.
        other[at] = char(other[at] ^ 1);
        EXPECT_NE(hashOf(other, 4096), whole) << at;
    }
}

} // namespace
