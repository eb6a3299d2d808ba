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
    EXPECT_EQ(file.size(), 12 + 32 * qint64(c.chunks) + c.size);
    EXPECT_EQ(file.left(4), QByteArray("FRV1"));
    EXPECT_EQ(VaultCrypto::number(file.mid(4, 8)), c.chunks);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(vault).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const QString back = dir.filePath("back.bin");
    const auto read = VaultCrypto::decrypt(vault, back, key);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, Crypto::sha256(plain));
    EXPECT_EQ(readAll(back), plain);
    EXPECT_EQ(VaultCrypto::decrypt(vault, std::nullopt, key).value_or(QByteArray()), Crypto::sha256(plain));
}

INSTANTIATE_TEST_SUITE_P(Sizes, VaultRoundTrip,
                         ::testing::Values(RoundTrip{"empty", 0, 0}, RoundTrip{"tenBytes", 10, 1},
                                           RoundTrip{"exactChunk", chunk, 1},
                                           RoundTrip{"chunkPlusOne", chunk + 1, 2},
                                           RoundTrip{"twoChunks", 2 * chunk, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VaultFormat, LayoutOfSmallFilesAndFreshNonces) {
    TestDir dir;
    EXPECT_TRUE(VaultCrypto::encrypt(dir.createFile("empty"), dir.filePath("e.frv"), key).has_value());
    EXPECT_EQ(readAll(dir.filePath("e.frv")), QByteArray("FRV1") + QByteArray(8, '\0'));
    // A file with no chunk opens under any key.
    EXPECT_EQ(VaultCrypto::decrypt(dir.filePath("e.frv"), std::nullopt, QByteArray(32, '\1'))
                  .value_or(QByteArray()),
              Crypto::sha256({}));

    const QString source = dir.createFile("ten", "0123456789");
    ASSERT_TRUE(VaultCrypto::encrypt(source, dir.filePath("a.frv"), key).has_value());
    ASSERT_TRUE(VaultCrypto::encrypt(source, dir.filePath("b.frv"), key).has_value());
    const QByteArray a = readAll(dir.filePath("a.frv"));
    const QByteArray b = readAll(dir.filePath("b.frv"));
    ASSERT_EQ(a.size(), 54);
    EXPECT_EQ(VaultCrypto::number(a.mid(12, 4)), 38u);
    EXPECT_EQ(b.size(), a.size());
    EXPECT_NE(a, b);
}

TEST(VaultFormat, RefusesDamagedFiles) {
    TestDir dir;
    const QByteArray plain = pattern(chunk + 100);
    ASSERT_TRUE(VaultCrypto::encrypt(dir.createFile("s", plain), dir.filePath("good.frv"), key).has_value());
    const QByteArray good = readAll(dir.filePath("good.frv"));
    const qint64 second = 12 + 4 + chunk + 28; // where the second record starts

    struct Case {
        const char* label;
        QByteArray bytes;
        std::optional<Failure> failure; // nothing: the tag check fails
    };
    QByteArray tampered = good;
    tampered[second + 4 + 12 + 5] = char(tampered[second + 4 + 12 + 5] ^ 1);
    QByteArray swapped = good.left(12) + good.mid(second) + good.mid(12, second - 12);
    swapped.replace(4, 8, VaultCrypto::bytes(2, 8));
    QByteArray emptyRecord =
        good.left(4) + VaultCrypto::bytes(1, 8) + VaultCrypto::bytes(28, 4) + QByteArray(28, 'x');
    QByteArray tooLong = good.left(12) + VaultCrypto::bytes(quint64(chunk + 29), 4);
    QByteArray zeroLength = good.left(12) + VaultCrypto::bytes(0, 4);
    QByteArray moreAnnounced = good;
    moreAnnounced.replace(4, 8, VaultCrypto::bytes(3, 8));
    const std::vector<Case> cases{
        {"tamperedByte", tampered, std::nullopt},
        {"swappedRecords", swapped, std::nullopt},
        {"truncated", good.left(good.size() - 1), Failure::format},
        {"cutInHeader", good.left(7), Failure::format},
        {"otherMagic", "FRV2" + good.mid(4), Failure::format},
        {"byteAppended", good + 'x', Failure::format},
        {"emptyRecord", emptyRecord, Failure::format},
        {"lengthTooLarge", tooLong, Failure::format},
        {"lengthZero", zeroLength, Failure::format},
        {"moreRecordsAnnounced", moreAnnounced, Failure::format},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QString::fromLatin1(c.label) + ".frv");
        writeAll(path, c.bytes);
        const QString out = dir.filePath(QString::fromLatin1(c.label) + ".out");
        const auto result = VaultCrypto::decrypt(path, out, key);
        ASSERT_FALSE(result.has_value());
        if (c.failure)
            EXPECT_TRUE(result.error().is(*c.failure));
        else
            EXPECT_EQ(result.error().kind, VaultCrypto::Error::Kind::authentication);
    }

    const auto wrongKey =
        VaultCrypto::decrypt(dir.filePath("good.frv"), std::nullopt, QByteArray(32, '\x43'));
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
    const auto reader = VaultCrypto::decrypt(dir.filePath("ok.frv"), nowhere, key);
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
