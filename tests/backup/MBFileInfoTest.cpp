#include "backup/MBFileInfo.h"
#include "backup/BackupEntry.h"

#include "PlistWriter.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

// A keyed archive of one file record, the way the backup's file database stores it:
// $objects = ["$null", record, 1234, {NS.data: key}, 0.5, "NSMutableData"].
struct Archive {
    PlistWriter w;
    int nullString, recordObject, sizeObject, keyObject, realObject;
    std::vector<std::pair<qint64, qint64>> recordPairs;
    std::vector<std::pair<qint64, qint64>> topPairs;

    Archive() {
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
