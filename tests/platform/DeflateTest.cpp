#include "platform/Deflate.h"

#include <QList>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <thread>

namespace {

// What a zlib stream inflates back to, through Qt's own inflater (which wants the length first).
QByteArray inflated(const QByteArray& stream, qsizetype size) {
    QByteArray framed(4, Qt::Uninitialized);
    qToBigEndian(quint32(size), framed.data());
    return qUncompress(framed + stream);
}

// Text that packs well, then bytes that do not: a PDF's page and a picture's pixels.
QByteArray sample(qsizetype size, quint32 seed) {
    QByteArray bytes;
    while (bytes.size() < size / 2)
        bytes += "BT /F9 11 Tf 1 0 0 1 50 776.89 Tm [<002c003200d7> 1 <00280003> ] TJ ET\n";
    QByteArray noise((size - bytes.size() + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    return (bytes + noise).left(size);
}

TEST(Deflate, StreamsInflateBackAndDoNotDependOnTheThreadsEarlierStreams) {
    struct Case {
        qsizetype size;
        int level;
    };
    const Case cases[] = {{0, 6}, {1, 1}, {70'000, 5}, {70'000, 9}, {300'001, 6}, {5'000, 1}};
    // Each stream made first on a thread of its own, with a compressor that packed nothing before.
    QList<QByteArray> fresh;
    for (const Case& c : cases) {
        QByteArray made;
        std::thread([&] { made = Deflate::zlibStream(sample(c.size, quint32(c.size)), c.level); }).join();
        fresh.append(made);
    }
    // Then all on this thread, one after the other, the levels changing between them.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const QByteArray data = sample(cases[i].size, quint32(cases[i].size));
            const QByteArray stream = Deflate::zlibStream(data, cases[i].level);
            ASSERT_FALSE(stream.isEmpty()) << i;
            EXPECT_EQ(stream, fresh[qsizetype(i)]) << i;
            EXPECT_EQ(inflated(stream, data.size()), data) << i;
        }
    }
    // A higher level packs text smaller.
    const QByteArray text = sample(200'000, 1).left(100'000);
    EXPECT_LT(Deflate::zlibStream(text, 9).size(), Deflate::zlibStream(text, 1).size());
}

} // namespace
