#include "backup/BackupFileID.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Every id reads back exactly as written, whichever form holds it, and the two ways of making
// one from text agree.
TEST(BackupFileIDTest, ReadsBackAsWritten) {
    const QString digest = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
    for (const QString& text : {digest, digest.toUpper(), digest.left(39), digest + "0", QString(),
                                QString("../bait.jpg"), QString("3d0d7e5fb2ce288813306e4d4636395e047a3dzz"),
                                QString::fromUtf8("é%1").arg(digest.mid(2))}) {
        SCOPED_TRACE(text.toStdString());
        const BackupFileID fromText(text);
        const BackupFileID fromBytes = BackupFileID::fromUtf8(text.toUtf8());
        EXPECT_EQ(fromText.toString(), text);
        EXPECT_EQ(fromBytes.toString(), text);
        EXPECT_TRUE(fromText == fromBytes);
        EXPECT_EQ(qHash(fromText, 7), qHash(fromBytes, 7));
        EXPECT_EQ(fromText.isEmpty(), text.isEmpty());
    }
}

TEST(BackupFileIDTest, DigestsAndCaseTellIdsApart) {
    const QByteArray digest = QByteArray::fromHex("3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    const BackupFileID id = BackupFileID::fromDigest(digest);
    EXPECT_EQ(id.toString(), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    EXPECT_TRUE(id == BackupFileID("3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
    // The list's upper-case spelling is another name on disk, so another id.
    EXPECT_FALSE(id == BackupFileID("3D0D7E5FB2CE288813306E4D4636395E047A3D28"));
    QSet<BackupFileID> ids{id, BackupFileID("3d0d7e5fb2ce288813306e4d4636395e047a3d28"), BackupFileID("x")};
    EXPECT_EQ(ids.size(), 2);
}

} // namespace
