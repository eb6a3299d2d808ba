/*
 * Writes the records of an old backup file list byte by byte and checks which entries
 * LegacyFileList::parseMBDB returns for them. A Record starts out as an ordinary photo, each test
 * changes the fields it cares about, and bytes() lays them out behind the shared header. The tests
 * cover foreign data, the choice of regular files, the values carried into each BackupEntry, and
 * data that stops in the middle of a record.
 */
#include "backup/LegacyFileList.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The width comes from the type, so the type of each argument is part of the file's layout; hence
// the explicit be<quint16> and be<quint32> for plain numbers.
template <typename T> QByteArray be(T value) {
    QByteArray out(sizeof(T), '\0');
    qToBigEndian(value, out.data());
    return out;
}

// A string field: null for an absent string (length 0xFFFF).
QByteArray str(const std::optional<QByteArray>& value) {
    // An absent string is only its length, whereas an empty one has length 0. The value must stay
    // shorter than 0xFFFF bytes to be told apart from it.
    if (!value)
        return be<quint16>(0xFFFF);
    return be<quint16>(quint16(value->size())) + *value;
}

struct Record {
    std::optional<QByteArray> domain = QByteArray("CameraRollDomain");
    std::optional<QByteArray> path = QByteArray("Media/DCIM/100APPLE/IMG_0001.HEIC");
    std::optional<QByteArray> key;
    quint16 mode = 0100644;
    quint32 mtime = 1700000000;
    quint64 size = 123456;
    quint8 protection = 4;
    std::vector<std::pair<QByteArray, QByteArray>> properties;

    QByteArray bytes() const {
        QByteArray out = str(domain) + str(path) + str(std::nullopt) + str(QByteArray("digest")) + str(key);
        // The fixed part is 40 bytes: 2 for the mode, 8 of filler, 4 for each of the five 32-bit
        // fields, 8 for the size and 1 each for the protection class and the property count.
        out += be(mode) + QByteArray(8, 'i') + be<quint32>(501) + be<quint32>(501) + be(mtime) +
               be<quint32>(0) + be<quint32>(0) + be(size) + char(protection) + char(properties.size());
        for (const auto& [name, value] : properties)
            out += str(name) + str(value);
        return out;
    }
};

// The expected id is the SHA-1 of domain, hyphen and path, in lower-case hex.
QString fileID(const QByteArray& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

// The length is given because the header ends in a zero byte, which a plain C string would drop.
const QByteArray header("mbdb\x05\x00", 6);

} // namespace

TEST(LegacyFileList, RefusesForeignData) {
    EXPECT_FALSE(LegacyFileList::parseMBDB({}));
    EXPECT_FALSE(LegacyFileList::parseMBDB(header));
    EXPECT_FALSE(LegacyFileList::parseMBDB("mbdx\x05\x00\x00"));
    // A header alone is refused, but one byte more makes it a list, although an empty one.
    const auto oneByte = LegacyFileList::parseMBDB(header + '\0');
    ASSERT_TRUE(oneByte);
    EXPECT_TRUE(oneByte->empty());
}

TEST(LegacyFileList, KeepsRegularFilesWithTheirRecords) {
    Record photo;
    photo.key = QByteArray(44, 'k');
    photo.properties = {{"com.apple.assetsd.UUID", "value"}};
    Record folder;
    folder.mode = 040755;
    folder.path = QByteArray("Media/DCIM");
    Record noDomain;
    noDomain.domain = std::nullopt;
    noDomain.path = QByteArray("Library/SMS/sms.db");
    noDomain.key = QByteArray();
    noDomain.mtime = 0xFFFFFFFF;
    noDomain.size = ~quint64(0);
    Record link;
    link.mode = 0120755;

    const auto entries =
        LegacyFileList::parseMBDB(header + photo.bytes() + folder.bytes() + noDomain.bytes() + link.bytes());
    // Of four records the folder and the link are dropped by their mode. The folder stands between
    // the two files, so the parser must step over its full length to find the second.
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);

    const BackupEntry& first = (*entries)[0];
    EXPECT_EQ(first.fileID, fileID("CameraRollDomain-Media/DCIM/100APPLE/IMG_0001.HEIC"));
    EXPECT_EQ(first.fileID.toString().size(), 40);
    EXPECT_EQ(first.domain, "CameraRollDomain");
    EXPECT_EQ(first.path, "Media/DCIM/100APPLE/IMG_0001.HEIC");
    EXPECT_FALSE(first.blob);
    ASSERT_TRUE(first.preMeta);
    const MBFileInfo& info = first.preMeta->value;
    EXPECT_EQ(info.size, 123456);
    EXPECT_EQ(info.protectionClass, 4);
    EXPECT_EQ(info.mode, 0100644);
    EXPECT_EQ(info.mtime, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(info.encKey, QByteArray(44, 'k'));
    EXPECT_EQ(first.meta(), info);

    const BackupEntry& second = (*entries)[1];
    EXPECT_EQ(second.domain, "");
    // Without a domain the hyphen still goes into the hashed text.
    EXPECT_EQ(second.fileID, fileID("-Library/SMS/sms.db"));
    // A key that is present but empty counts as no key.
    EXPECT_FALSE(second.preMeta->value.encKey);
    // The time is unsigned: 0xFFFFFFFF falls in 2106, while as a signed -1 it would be in 1969.
    EXPECT_EQ(second.preMeta->value.mtime->date().year(), 2106);
    EXPECT_EQ(second.preMeta->value.size, -1);
}

TEST(LegacyFileList, EndsQuietlyAtARecordCutShort) {
    Record first;
    Record second;
    second.path = QByteArray("second.jpg");
    second.properties = {{"name", "value"}, {"other", "value"}};
    const QByteArray whole = header + first.bytes() + second.bytes();
    ASSERT_EQ(LegacyFileList::parseMBDB(whole)->size(), 2u);

    // Every cut inside the second record leaves the first one alone.
    for (qsizetype cut = header.size() + first.bytes().size(); cut < whole.size(); ++cut) {
        // The last cut lacks only the final byte of a property value, so an entry counts only once
        // its properties have been read through.
        const auto entries = LegacyFileList::parseMBDB(whole.left(cut));
        ASSERT_TRUE(entries) << cut;
        EXPECT_EQ(entries->size(), 1u) << cut;
    }
    // A first record cut inside its fixed part: no entries.
    EXPECT_TRUE(LegacyFileList::parseMBDB(whole.left(header.size() + first.bytes().size() - 10))->empty());
    // A property count promising more pairs than there are.
    Record greedy;
    greedy.properties = {{"a", "b"}};
    QByteArray bytes = greedy.bytes();
    bytes[bytes.size() - 7] = 3; // the count byte, before the pair's 6 bytes
    // The greedy record's fixed part is whole, yet it is left out.
    EXPECT_EQ(LegacyFileList::parseMBDB(header + first.bytes() + bytes)->size(), 1u);
}
