#include "backup/MBFileInfo.h"
#include "backup/ArchivedRecord.h"
#include "backup/BackupEntry.h"

#include "PlistWriter.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace {

// A keyed archive of one file record, the way the backup's file database stores it:
// $objects = ["$null", record, 1234, {NS.data: key}, 0.5, "NSMutableData"].
struct Archive {
    PlistWriter w;
    int nullString, recordObject, sizeObject, keyObject, realObject;
    std::vector<std::pair<qint64, qint64>> recordPairs;
    std::vector<std::pair<qint64, qint64>> topPairs;

    explicit Archive(int refSize = 1) {
        w.refSize = refSize;
        w.offsetWidth = 2;
        nullString = w.string("$null");
        sizeObject = w.integer(1234);
        realObject = w.real(0.5);
        const int nsData = w.string("NS.data");
        const int keyBytes = w.data(QByteArray(40, '\x2A'));
        keyObject = w.dict({{nsData, keyBytes}});
        recordObject = -1;
    }

    int key(const char* name) { return w.string(name); }

    QByteArray build(std::optional<qint64> root = std::nullopt) {
        recordObject = w.dict(recordPairs);
        // $objects: 0 "$null", 1 record, 2 size, 3 key dict, 4 real.
        const int objects = w.array({nullString, recordObject, sizeObject, keyObject, realObject});
        const int rootUid = w.uid(quint64(root.value_or(1)));
        const int top = w.dict(
            topPairs.empty() ? std::vector<std::pair<qint64, qint64>>{{key("root"), rootUid}} : topPairs);
        const int archiver = w.string("NSKeyedArchiver");
        const int topDict =
            w.dict({{key("$objects"), objects}, {key("$top"), top}, {key("$archiver"), archiver}});
        return w.build(topDict);
    }
};

} // namespace

TEST(MBFileInfo, WalksTheKeyedArchive) {
    Archive a;
    a.recordPairs = {{a.key("Size"), a.w.uid(2)},           {a.key("ProtectionClass"), a.w.integer(3)},
                     {a.key("Mode"), a.w.integer(0100644)}, {a.key("LastModified"), a.w.integer(1700000000)},
                     {a.key("EncryptionKey"), a.w.uid(3)},  {a.key("Ignored"), a.w.integer(9)}};
    const auto info = MBFileInfo::parse(a.build());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 1234);
    EXPECT_EQ(info->protectionClass, 3);
    EXPECT_EQ(info->mode, 0100644);
    EXPECT_EQ(info->mtime, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(info->encKey, QByteArray(40, '\x2A'));
}

TEST(MBFileInfo, LeavesFieldsOfTheWrongTypeUnset) {
    Archive a;
    a.recordPairs = {{a.key("Size"), a.w.uid(~quint64(0), 8)}, // a negative UID
                     {a.key("Mode"), a.w.uid(5)},              // one past the table: stays a UID
                     {a.key("LastModified"), a.w.uid(4)},      // a real
                     {a.key("ProtectionClass"), a.w.string("3")},
                     {a.key("EncryptionKey"), a.w.data("raw key")}}; // plain data is taken as it is
    const auto info = MBFileInfo::parse(a.build());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 0);
    EXPECT_EQ(info->mode, 0);
    EXPECT_EQ(info->protectionClass, 0);
    EXPECT_FALSE(info->mtime);
    EXPECT_EQ(info->encKey, QByteArray("raw key"));
}

TEST(MBFileInfo, RefusesArchivesWithoutARecord) {
    {
        Archive a;
        a.topPairs = {{a.key("other"), a.w.uid(1)}};
        EXPECT_FALSE(MBFileInfo::parse(a.build())) << "no root";
    }
    {
        Archive a;
        EXPECT_FALSE(MBFileInfo::parse(a.build(5))) << "root equal to the object count";
    }
    {
        Archive a;
        EXPECT_FALSE(MBFileInfo::parse(a.build(2))) << "root is no dictionary";
    }
    {
        Archive a;
        EXPECT_TRUE(MBFileInfo::parse(a.build())) << "an empty record is still a record";
    }
    EXPECT_FALSE(MBFileInfo::parse("not a property list"));
}

// parse() walks the bytes directly, and the file list's reader packs each record straight from
// that walk; both must answer exactly as the walk over the decoded tree, on sound records, on the
// oddities of the format, and on every one-byte damage of them.
TEST(MBFileInfo, TheDirectWalkAndThePackedRecordAnswerAsTheTreeWalk) {
    std::vector<std::pair<const char*, QByteArray>> archives;
    {
        Archive a;
        a.recordPairs = {{a.key("Size"), a.w.uid(2)},
                         {a.key("ProtectionClass"), a.w.integer(3)},
                         {a.key("Mode"), a.w.integer(0100644)},
                         {a.key("LastModified"), a.w.integer(1700000000)},
                         {a.key("EncryptionKey"), a.w.uid(3)}};
        archives.emplace_back("sound", a.build());
    }
    {
        Archive a; // later keys replace earlier ones; UTF-16 keys and a key after a UTF-8 mark count
        a.recordPairs = {{a.key("Size"), a.w.integer(1)},
                         {a.w.utf16("Size"), a.w.integer(2)},
                         {a.key("\xEF\xBB\xBFMode"), a.w.integer(3)},
                         {a.w.utf16(QChar(0xFEFF) + QStringLiteral("Mode")), a.w.integer(4)},
                         {a.key("LastModified"), a.w.integer(-5, 0)},
                         {a.key("EncryptionKey"), a.w.data(QByteArray(44, 'k'))}};
        const QByteArray bytes = a.build();
        archives.emplace_back("keys", bytes);
        const auto info = MBFileInfo::parse(bytes);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->size, 2);
        EXPECT_EQ(info->mode, 3);
    }
    {
        Archive a; // dates beyond what a date holds, a key hidden behind a UID past the table
        a.recordPairs = {{a.key("LastModified"), a.w.integer(std::numeric_limits<qint64>::max())},
                         {a.key("EncryptionKey"), a.w.uid(99)}};
        archives.emplace_back("extremes", a.build());
    }
    {
        Archive a(8); // the last of two same keys names an object beyond every index
        a.recordPairs = {{a.key("Size"), a.w.integer(5)}, {a.key("Size"), qint64(0x8000000000000001)}};
        const QByteArray bytes = a.build();
        archives.emplace_back("negative reference", bytes);
        EXPECT_EQ(MBFileInfo::parse(bytes)->size, 0);
    }
    {
        Archive a; // an array that claims far more references than the file has bytes
        const int huge = a.w.raw(PlistWriter::marker(0xA, 900'000) + QByteArray(8, '\x01'));
        a.recordPairs = {{a.key("Size"), a.w.integer(7)}, {a.key("Other"), huge}};
        archives.emplace_back("budget", a.build());
    }
    ArchivedRecord::Store store;
    // Whether parse() and the packed record of `archive` (with its size and date read alone) give
    // what the tree walk gives.
    const auto agree = [&store](const QByteArray& archive) {
        const std::optional<MBFileInfo> tree = MBFileInfo::parseTree(archive);
        const MBFileInfo shown = tree.value_or(MBFileInfo());
        const ArchivedRecord packed = store.decode(archive);
        const bool dated = shown.mtime && shown.mtime->isValid();
        return MBFileInfo::parse(archive) == tree && packed.info(BackupFileID()) == shown &&
               packed.size(BackupFileID()) == shown.size &&
               packed.modified(BackupFileID()) ==
                   (dated ? std::optional(shown.mtime->toSecsSinceEpoch()) : std::nullopt);
    };
    for (const auto& [name, archive] : archives) {
        ASSERT_TRUE(agree(archive)) << name;
        for (qsizetype at = 0; at < archive.size(); ++at) {
            for (const int change : {0x00, 0xFF, 0x0F, 0x80, 0x01, 0x10, 0xA0, 0xD0}) {
                QByteArray damaged = archive;
                damaged[at] = char(change == 0x01 ? uchar(damaged[at]) ^ 0x01 : change);
                ASSERT_TRUE(agree(damaged)) << name << " byte " << at << " set to " << change;
            }
        }
    }
}

TEST(BackupEntry, IsIdentifiedByItsFileIdAlone) {
    const BackupEntry a{"abc", "HomeDomain", "one", std::nullopt, std::nullopt};
    const BackupEntry b{"abc", "CameraRollDomain", "two", QByteArray("x"), std::nullopt};
    const BackupEntry c{"abd", "HomeDomain", "one", std::nullopt, std::nullopt};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<BackupEntry>()(a), std::hash<BackupEntry>()(b));
    EXPECT_EQ(QSet<BackupEntry>({a, b, c}).size(), 2);
    EXPECT_EQ(std::unordered_set<BackupEntry>({a, b, c}).size(), 2u);
    EXPECT_EQ(a.id(), b.id());
}

TEST(BackupEntry, MetaPrefersTheDecodedRecordThenTheArchivedOne) {
    Archive a;
    a.recordPairs = {{a.key("Size"), a.w.integer(77)}};
    const QByteArray archived = a.build();
    MBFileInfo decoded;
    decoded.size = 5;

    EXPECT_EQ(BackupEntry({"id", "", "", archived, MBFileInfoBox{decoded}}).meta().size, 5);
    EXPECT_EQ(BackupEntry({"id", "", "", archived, std::nullopt}).meta().size, 77);
    EXPECT_EQ(BackupEntry({"id", "", "", QByteArray("junk"), std::nullopt}).meta(), MBFileInfo());
    EXPECT_EQ(BackupEntry({"id", "", "", std::nullopt, std::nullopt}).meta(), MBFileInfo());
}
