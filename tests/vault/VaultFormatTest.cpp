/*
 * Checks the vault's file format at the level of bytes, through encrypt and decrypt on single
 * files. A file is a header, 28 bytes in the present layout and 12 in the first, followed by
 * records that each carry a 4-byte length and then sealed data. Good files are read back and
 * compared by hash and content; damaged ones are made by cutting and splicing the bytes of good
 * ones. The tests then tell apart the errors that come back: a wrong form, a failed
 * authentication, a size that does not match, or the file system.
 */
#include "FirstLayout.h"
#include "platform/Crypto.h"
#include "support/TestDir.h"
#include "vault/VaultCrypto.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

using VaultCrypto::Failure;

const QByteArray key = QByteArray(32, '\x42');
const qint64 chunk = VaultCrypto::chunkSize;
// The header of the layout written now: magic, count, the file's own 16 bytes.
constexpr qint64 header = 28;

// The product alone would repeat every 256 bytes; adding i / 251 breaks that repeat, so data from
// different places can be told apart: byte 0 is 0, byte 256 is (1792 + 1) & 0xff = 1. A shorter
// pattern is the beginning of a longer one.
QByteArray pattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

struct RoundTrip {
    const char* label;
    qint64 size;
    quint64 chunks;
};

class VaultRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

} // namespace

// The width decides what is kept: 4 bytes of 0x0102030405060708 are the low ones, 05060708, while
// a width of 10 puts zeros in front and a width of 0 gives nothing. number reads the same order
// back, up to 8 full bytes.
TEST(VaultNumbers, BigEndianOfAnyWidth) {
    EXPECT_EQ(VaultCrypto::bytes(0x0102030405060708ULL, 8), QByteArray::fromHex("0102030405060708"));
    EXPECT_EQ(VaultCrypto::bytes(0x0102030405060708ULL, 4), QByteArray::fromHex("05060708"));
    EXPECT_EQ(VaultCrypto::bytes(0x0102ULL, 10), QByteArray::fromHex("00000000000000000102"));
    EXPECT_EQ(VaultCrypto::bytes(7, 0), QByteArray());
    EXPECT_EQ(VaultCrypto::number(QByteArray::fromHex("00400026")), 0x400026ULL);
    EXPECT_EQ(VaultCrypto::number(QByteArray::fromHex("ffffffffffffffff")), ~0ULL);
}

TEST_P(VaultRoundTrip, ReadsBackWhatWasWritten) {
    const RoundTrip& c = GetParam();
    TestDir dir;
    const QByteArray plain = pattern(c.size);
    const QString source = dir.createFile("source.bin", plain);
    const QString vault = dir.filePath("x.frv");
    const auto written = VaultCrypto::encrypt(source, vault, key);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->hash, Crypto::sha256(plain));
    EXPECT_EQ(written->size, c.size);

    const QByteArray file = readAll(vault);
    // Each chunk costs 32 bytes beside its data: 4 of length and 28 that sealing adds. The
    // ten-byte file is thus 28 + 32 + 10 = 70 bytes long.
    EXPECT_EQ(file.size(), header + 32 * qint64(c.chunks) + c.size);
    EXPECT_EQ(file.left(4), QByteArray("FRV2"));
    EXPECT_EQ(VaultCrypto::number(file.mid(4, 8)), c.chunks);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(vault).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const QString back = dir.filePath("back.bin");
    const auto read = VaultCrypto::decrypt(vault, back, key, c.size);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, Crypto::sha256(plain));
    EXPECT_EQ(readAll(back), plain);
    EXPECT_EQ(VaultCrypto::decrypt(vault, std::nullopt, key, std::nullopt).value_or(QByteArray()),
              Crypto::sha256(plain));
    // Any other recorded size: not the file that went in.
    for (const qint64 other : {c.size - 1, c.size + 1}) {
        // The file itself is intact, so the comparison with the recorded size is what refuses it.
        // For the empty case one of the sizes is -1, and that counts as a size that does not
        // match, not as none.
        const auto refused = VaultCrypto::decrypt(vault, std::nullopt, key, other);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().is(Failure::verify));
    }
}

// The sizes stand on both sides of a chunk's end: a full chunk is not followed by an empty one,
// one byte more starts a second, and an empty file still has one chunk.
INSTANTIATE_TEST_SUITE_P(Sizes, VaultRoundTrip,
                         ::testing::Values(RoundTrip{"empty", 0, 1}, RoundTrip{"tenBytes", 10, 1},
                                           RoundTrip{"exactChunk", chunk, 1},
                                           RoundTrip{"chunkPlusOne", chunk + 1, 2},
                                           RoundTrip{"twoChunks", 2 * chunk, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VaultFormat, LayoutOfSmallFilesAndFreshNonces) {
    TestDir dir;
    // An empty file is one sealed empty chunk: even its end is authenticated.
    EXPECT_TRUE(VaultCrypto::encrypt(dir.createFile("empty"), dir.filePath("e.frv"), key).has_value());
    const QByteArray empty = readAll(dir.filePath("e.frv"));
    ASSERT_EQ(empty.size(), header + 32);
    EXPECT_EQ(empty.left(12), QByteArray("FRV2") + VaultCrypto::bytes(1, 8));
    // The length counts what follows it: 28 bytes for no data here, and 28 + 10 = 38 for the ten
    // bytes below.
    EXPECT_EQ(VaultCrypto::number(empty.mid(header, 4)), 28u);
    EXPECT_FALSE(
        VaultCrypto::decrypt(dir.filePath("e.frv"), std::nullopt, QByteArray(32, '\1'), std::nullopt));

    const QString source = dir.createFile("ten", "0123456789");
    // The same source under the same key must still give two different files, otherwise equal
    // contents would show in the vault files.
    ASSERT_TRUE(VaultCrypto::encrypt(source, dir.filePath("a.frv"), key).has_value());
    ASSERT_TRUE(VaultCrypto::encrypt(source, dir.filePath("b.frv"), key).has_value());
    const QByteArray a = readAll(dir.filePath("a.frv"));
    const QByteArray b = readAll(dir.filePath("b.frv"));
    ASSERT_EQ(a.size(), header + 42);
    EXPECT_EQ(VaultCrypto::number(a.mid(header, 4)), 38u);
    EXPECT_EQ(b.size(), a.size());
    EXPECT_NE(a.mid(12, 16), b.mid(12, 16)); // each file names itself
    EXPECT_NE(a, b);
}

// Files that earlier versions wrote keep opening, whatever their records' sizes; a file with no
// chunk opens under any key.
TEST(VaultFormat, ReadsTheFirstLayout) {
    TestDir dir;
    // A short record in front of a full one is allowed in this layout, so the reader has to go by
    // each record's length and not by a fixed step.
    const QList<QByteArray> chunks{pattern(1000), pattern(chunk), pattern(3)};
    const QByteArray plain = chunks.join();
    struct Case {
        const char* label;
        QByteArray file;
        QByteArray plain;
        QByteArray key;
    };
    const std::vector<Case> cases{
        {"threeChunks", FirstLayout::file(chunks, key), plain, key},
        {"oneChunk", FirstLayout::file({"0123456789"}, key), "0123456789", key},
        {"empty", QByteArray("FRV1") + QByteArray(8, '\0'), QByteArray(), QByteArray(32, '\1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QString::fromLatin1(c.label) + ".frv");
        writeAll(path, c.file);
        const QString out = dir.filePath(QString::fromLatin1(c.label) + ".out");
        // A refusal cannot pass for the empty case: value_or then gives no bytes, while the
        // SHA-256 of nothing is 32 bytes long.
        EXPECT_EQ(VaultCrypto::decrypt(path, out, c.key, c.plain.size()).value_or(QByteArray()),
                  Crypto::sha256(c.plain));
        EXPECT_EQ(readAll(out), c.plain);
    }
}

// A file cut short never comes out as a whole file: not when it is cut after any record, with its
// count left or edited to match, nor when records are added after its end. The layout written now
// refuses them by itself; the first layout, whose count is not sealed, through the size the index
// recorded.
TEST(VaultFormat, EveryCutIsRefused) {
    TestDir dir;
    struct Layout {
        const char* name;
        QByteArray file;
        qint64 header;
        qint64 size;
    };
    const QList<QByteArray> oldChunks{pattern(1000), pattern(2000), pattern(300)};
    const QByteArray plain = pattern(2 * chunk + 100);
    ASSERT_TRUE(
        VaultCrypto::encrypt(dir.createFile("plain", plain), dir.filePath("new.frv"), key).has_value());
    const std::vector<Layout> layouts{
        {"first", FirstLayout::file(oldChunks, key), 12, oldChunks.join().size()},
        {"second", readAll(dir.filePath("new.frv")), header, plain.size()},
    };
    for (const Layout& layout : layouts) {
        // Where each record starts, and where the file ends.
        QList<qint64> starts{layout.header};
        // Walks from record to record by their lengths, 4 + length at a time. Three records give
        // four positions, the last being the file's size, so starts[kept] is where a file with
        // that many records ends.
        while (starts.last() < layout.file.size())
            starts << starts.last() + 4 + qint64(VaultCrypto::number(layout.file.mid(starts.last(), 4)));
        ASSERT_EQ(starts.last(), layout.file.size());
        const int records = int(starts.size()) - 1;
        ASSERT_EQ(records, 3);
        const auto withCount = [&](QByteArray bytes, quint64 count) {
            return bytes.replace(4, 8, VaultCrypto::bytes(count, 8));
        };
        struct Cut {
            std::string label;
            QByteArray bytes;
            bool countEdited; // only the first layout's engine cannot tell these
        };
        std::vector<Cut> cuts;
        // From 0 to 2 records are kept, each cut once with the old count of 3 and once with the
        // count it now has. In the first layout the edited ones are well-formed files.
        for (int kept = 0; kept < records; ++kept) {
            const QByteArray cut = layout.file.left(starts[kept]);
            cuts.push_back({"after " + std::to_string(kept) + " records", cut, false});
            cuts.push_back({"after " + std::to_string(kept) + " records, count edited",
                            withCount(cut, quint64(kept)), true});
        }
        cuts.push_back({"inside the last record", layout.file.left(layout.file.size() - 7), false});
        cuts.push_back({"a byte appended", layout.file + 'x', false});
        const QByteArray copiedRecord = layout.file.mid(starts[0], starts[1] - starts[0]);
        cuts.push_back({"a record appended", layout.file + copiedRecord, false});
        // countEdited is false here although the count is edited: even the first layout must
        // refuse the repeated record, with or without a recorded size.
        cuts.push_back({"a record appended, count edited", withCount(layout.file + copiedRecord, 4), false});

        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(layout.name) + " layout, " + cut.label);
            const QString path = dir.filePath("cut.frv");
            writeAll(path, cut.bytes);
            const QString out = dir.filePath("cut.out");
            QFile::remove(out);
            const auto recorded = VaultCrypto::decrypt(path, out, key, layout.size);
            EXPECT_FALSE(recorded.has_value());
            EXPECT_FALSE(QFile::exists(out)) << "a partial plaintext stayed";
            // Without the recorded size the first layout opens a cut whose count was edited. With
            // it, above, the same file is refused: two of its three records give 3000 bytes, not
            // 3300.
            const auto alone = VaultCrypto::decrypt(path, std::nullopt, key, std::nullopt);
            EXPECT_EQ(alone.has_value(), cut.countEdited && std::string(layout.name) == "first");
        }
    }
}

TEST(VaultFormat, RefusesDamagedFiles) {
    TestDir dir;
    const QByteArray plain = pattern(chunk + 100);
    ASSERT_TRUE(VaultCrypto::encrypt(dir.createFile("s", plain), dir.filePath("good.frv"), key).has_value());
    // The twin differs in its first three bytes, all in the first chunk. The second chunks hold
    // the same plaintext at the same place, so a second record taken from the twin has to be
    // refused for belonging to another file.
    ASSERT_TRUE(VaultCrypto::encrypt(dir.createFile("t", pattern(chunk + 100).replace(0, 3, "abc")),
                                     dir.filePath("twin.frv"), key)
                    .has_value());
    const QByteArray good = readAll(dir.filePath("good.frv"));
    const QByteArray twin = readAll(dir.filePath("twin.frv"));
    const qint64 second = header + 4 + chunk + 28; // where the second record starts

    struct Case {
        const char* label;
        QByteArray bytes;
        std::optional<Failure> failure; // nothing: the tag check fails
    };
    QByteArray tampered = good;
    // Past the 4-byte length and 12 bytes more, inside the sealed data: the form stays right, and
    // the authentication has to notice.
    tampered[second + 4 + 12 + 5] = char(tampered[second + 4 + 12 + 5] ^ 1);
    QByteArray swapped = good.left(header) + good.mid(second) + good.mid(header, second - header);
    // The same place in a file of the same size, under the same key: still not this file's.
    QByteArray borrowed = good.left(second) + twin.mid(second);
    QByteArray otherName = good;
    otherName[20] = char(otherName[20] ^ 1);
    // A length of 28 means a record without data, which is allowed when it is the file's one
    // record. With a count of 2 it is a format error, found before the tag check, which the filler
    // would fail.
    QByteArray emptyRecord = good.left(header) + VaultCrypto::bytes(28, 4) + QByteArray(28, 'x');
    emptyRecord.replace(4, 8, VaultCrypto::bytes(2, 8));
    QByteArray noRecord = good.left(header);
    noRecord.replace(4, 8, VaultCrypto::bytes(0, 8));
    // One byte more than the longest record, whose length is chunk + 28. The zero below errs the
    // other way, too small for the 28 bytes that sealing adds.
    QByteArray tooLong = good.left(header) + VaultCrypto::bytes(quint64(chunk + 29), 4);
    QByteArray zeroLength = good.left(header) + VaultCrypto::bytes(0, 4);
    QByteArray moreAnnounced = good;
    moreAnnounced.replace(4, 8, VaultCrypto::bytes(3, 8));
    const std::vector<Case> cases{
        {"tamperedByte", tampered, std::nullopt},
        {"swappedRecords", swapped, std::nullopt},
        {"recordOfAnotherFile", borrowed, std::nullopt},
        {"fileBytesAltered", otherName, std::nullopt},
        {"truncated", good.left(good.size() - 1), Failure::format},
        {"cutInHeader", good.left(20), Failure::format},
        {"otherMagic", "FRV3" + good.mid(4), Failure::format},
        {"byteAppended", good + 'x', Failure::format},
        {"emptyRecordOfTwo", emptyRecord, Failure::format},
        {"noRecord", noRecord, Failure::format},
        {"lengthTooLarge", tooLong, Failure::format},
        {"lengthZero", zeroLength, Failure::format},
        {"moreRecordsAnnounced", moreAnnounced, std::nullopt}, // the count is sealed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QString::fromLatin1(c.label) + ".frv");
        writeAll(path, c.bytes);
        const QString out = dir.filePath(QString::fromLatin1(c.label) + ".out");
        const auto result = VaultCrypto::decrypt(path, out, key, std::nullopt);
        ASSERT_FALSE(result.has_value());
        if (c.failure)
            EXPECT_TRUE(result.error().is(*c.failure));
        else
            EXPECT_EQ(result.error().kind, VaultCrypto::Error::Kind::authentication);
    }

    // A wrong key on a good file gives the same kind of error as altered bytes, so a caller cannot
    // tell the two apart by the kind.
    const auto wrongKey =
        VaultCrypto::decrypt(dir.filePath("good.frv"), std::nullopt, QByteArray(32, '\x43'), std::nullopt);
    ASSERT_FALSE(wrongKey.has_value());
    EXPECT_EQ(wrongKey.error().kind, VaultCrypto::Error::Kind::authentication);
}

TEST(VaultFormat, UnwritableDestinationsAndMissingSources) {
    TestDir dir;
    const QString source = dir.createFile("s", "abc");
    const QString nowhere = dir.filePath("missing/folder/x.frv");
    const auto writer = VaultCrypto::encrypt(source, nowhere, key);
    ASSERT_FALSE(writer.has_value());
    // A file that cannot be made is a file-system error that names its cause.
    EXPECT_EQ(writer.error().kind, VaultCrypto::Error::Kind::fileSystem);
    EXPECT_FALSE(writer.error().detail.isEmpty());

    ASSERT_TRUE(VaultCrypto::encrypt(source, dir.filePath("ok.frv"), key).has_value());
    // The vault file is good, so the destination's missing folder is the one cause left, and it
    // must not be reported as damage.
    const auto reader = VaultCrypto::decrypt(dir.filePath("ok.frv"), nowhere, key, 3);
    ASSERT_FALSE(reader.has_value());
    EXPECT_EQ(reader.error().kind, VaultCrypto::Error::Kind::fileSystem);
    EXPECT_FALSE(reader.error().detail.isEmpty());

    // Nothing that is not a regular file is read: a pipe would block or never end.
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& source :
         {dir.filePath("absent"), pipe, dir.createFolder("folder"), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(source.toStdString());
        const auto refused = VaultCrypto::encrypt(source, dir.filePath("n.frv"), key);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, VaultCrypto::Error::Kind::fileSystem);
        EXPECT_FALSE(QFile::exists(dir.filePath("n.frv")));
    }
}
