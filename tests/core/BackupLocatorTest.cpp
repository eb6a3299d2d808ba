/*
 * Checks how a folder of phone backups becomes a BackupScan: which entries count, how they are
 * ordered, which values stand in for missing details, and how a refused listing differs from an
 * empty one. Most tests write property lists into a temporary folder and scan that. The last one
 * uses the default root under the user's data folder, so it needs that place empty at the start
 * and clears it at the end.
 */
#include "core/BackupLocator.h"

#include "platform/PropertyList.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

// Noon in UTC, in whole seconds, so a date comes back from a property list equal to the one
// written, whatever the local time zone.
QDateTime utc(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

// Writes a backup folder with the given "Info.plist" (binary when asked) and optional manifest.
void addBackup(TestDir& dir, const QString& name, const QVariant& info, bool binary = false,
               std::optional<QVariant> manifest = std::nullopt) {
    // Without a manifest argument no "Manifest.plist" is written at all, which is how "old" covers
    // a backup whose encryption state is not recorded.
    dir.createFile(name + "/Info.plist", binary ? PropertyList::toBinary(info) : PropertyList::toXml(info));
    if (manifest)
        dir.createFile(name + "/Manifest.plist", PropertyList::toBinary(*manifest));
}

QStringList ids(const BackupScan& scan) {
    QStringList out;
    for (const PhoneBackup& backup : scan.backups())
        out << backup.id;
    return out;
}

} // namespace

TEST(BackupLocator, DescribesAndOrdersTheBackups) {
    TestDir dir;
    addBackup(dir, "old",
              QVariantMap{{"Device Name", "Léa"},
                          {"Product Type", "iPhone14,2"},
                          {"Product Version", "17.1"},
                          {"Last Backup Date", utc(2023, 5, 1)}});
    // Both values have the wrong type: a date given as text leaves the backup undated, and "yes"
    // is not the boolean true, so it counts as unencrypted.
    addBackup(dir, "undated", QVariantMap{{"Last Backup Date", "2024-01-01"}}, true,
              QVariantMap{{"IsEncrypted", "yes"}});
    // An empty device name is present, so it stays empty; only a missing one, as in "undated",
    // becomes "iPhone".
    addBackup(dir, "new", QVariantMap{{"Device Name", ""}, {"Last Backup Date", utc(2024, 2, 3)}}, true,
              QVariantMap{{"IsEncrypted", true}});
    addBackup(dir, "twin", QVariantMap{{"Last Backup Date", utc(2023, 5, 1)}});
    addBackup(dir, "undated2", QVariantMap{}, false, QVariantMap{{"IsEncrypted", false}});
    // This has the latest date of all, so it would head the list if hidden folders were counted.
    addBackup(dir, ".hidden", QVariantMap{{"Last Backup Date", utc(2025, 1, 1)}});
    // This and the next three entries must be left out: a list instead of a dictionary at the top,
    // no "Info.plist", an unreadable one, and a plain file.
    addBackup(dir, "array", QVariantList{QVariantMap{{"Device Name", "x"}}});
    dir.createFile("noinfo/Manifest.plist", PropertyList::toXml(QVariantMap{{"IsEncrypted", true}}));
    dir.createFile("broken/Info.plist", "not a property list");
    dir.createFile("plain-file", "x");
    // An unreadable manifest, unlike an unreadable "Info.plist", does not drop the backup: it
    // stays listed as unencrypted.
    dir.createFile("badmanifest/Info.plist", PropertyList::toXml(QVariantMap{}));
    dir.createFile("badmanifest/Manifest.plist", "garbage");

    const BackupScan scan = BackupLocator::scanFolder(dir.path());
    ASSERT_EQ(scan.kind(), BackupScan::Kind::found);

    // Newest first; equal dates and the undated ones keep the listing order.
    QStringList listing;
    // The iterator returns entries in whatever order the file system gives, so the expected order
    // of ties has to be read from the disk rather than written down here.
    for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot); it.hasNext();)
        listing << it.nextFileInfo().fileName();
    const auto byListing = [&](QStringList names) {
        std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
            return listing.indexOf(a) < listing.indexOf(b);
        });
        return names;
    };
    // If the disk lists "twin" before "old", the expected order is "new", "twin", "old", then the
    // three undated ones in their own listing order.
    EXPECT_EQ(ids(scan), QStringList{"new"} + byListing({"old", "twin"}) +
                             byListing({"undated", "undated2", "badmanifest"}));

    // Ask only for an id that the scan holds, since the result is dereferenced without a
    // comparison with end().
    const auto find = [&](const QString& id) {
        return *std::find_if(scan.backups().begin(), scan.backups().end(),
                             [&](const PhoneBackup& b) { return b.id == id; });
    };
    const PhoneBackup old = find("old");
    EXPECT_EQ(old.deviceName, QString::fromUtf8("Léa"));
    EXPECT_EQ(old.productType, "iPhone14,2");
    EXPECT_EQ(old.iosVersion, "17.1");
    EXPECT_EQ(old.lastBackup, utc(2023, 5, 1));
    EXPECT_FALSE(old.isEncrypted);
    EXPECT_EQ(old.url, dir.filePath("old"));

    const PhoneBackup fresh = find("new");
    EXPECT_EQ(fresh.deviceName, "");
    EXPECT_TRUE(fresh.isEncrypted);
    const PhoneBackup undated = find("undated");
    EXPECT_EQ(undated.deviceName, "iPhone");
    EXPECT_EQ(undated.productType, "");
    EXPECT_FALSE(undated.lastBackup);
    EXPECT_FALSE(undated.isEncrypted);
    EXPECT_FALSE(find("badmanifest").isEncrypted);

    // Scanning an unchanged folder again must give an equal result, ties included.
    EXPECT_EQ(BackupLocator::scanFolder(dir.path()), scan);
}

TEST(BackupLocator, FindsNothingWithoutBackups) {
    TestDir dir;
    // A missing folder, a path that is a file, and a folder with only a hidden backup and an empty
    // subfolder all give the same empty result, not a request for access.
    EXPECT_EQ(BackupLocator::scanFolder(dir.filePath("missing")), BackupScan::empty());
    dir.createFile("file", "x");
    EXPECT_EQ(BackupLocator::scanFolder(dir.filePath("file")), BackupScan::empty());
    dir.createFile(".hidden/Info.plist", PropertyList::toXml(QVariantMap{}));
    dir.createFolder("folder");
    EXPECT_EQ(BackupLocator::scanFolder(dir.path()), BackupScan::empty());
}

TEST(BackupLocator, AsksForAccessWhenTheListingIsRefused) {
    // The two permission errors ask for access; a path that is absent or not a folder just means
    // there are no backups.
    EXPECT_EQ(BackupLocator::listingFailure(EACCES), BackupScan::needsFullDiskAccess());
    EXPECT_EQ(BackupLocator::listingFailure(EPERM), BackupScan::needsFullDiskAccess());
    EXPECT_EQ(BackupLocator::listingFailure(ENOENT), BackupScan::empty());
    EXPECT_EQ(BackupLocator::listingFailure(ENOTDIR), BackupScan::empty());

    // Clearing the mode below would not stop such a user from listing the folder, so the refusal
    // could not be produced.
    if (TestEnv::readsEveryFolder())
        GTEST_SKIP() << "this user reads every folder, whatever its mode";
    TestDir dir;
    addBackup(dir, "Backup/one", QVariantMap{});
    QFile::setPermissions(dir.filePath("Backup"), {});
    const BackupScan scan = BackupLocator::scanFolder(dir.filePath("Backup"));
    // The mode is restored before the result is checked, so the temporary folder can be listed and
    // deleted again.
    QFile::setPermissions(dir.filePath("Backup"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(scan, BackupScan::needsFullDiskAccess());
}

TEST(BackupLocator, LooksInTheMobileSyncFolderOfTheDataFolder) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(BackupLocator::root(), QDir(data).filePath("MobileSync/Backup"));
    // Holds only while nothing is left under the default root, hence the removal at the end.
    EXPECT_EQ(BackupLocator::scan(), BackupScan::empty());

    const QString folder = QDir(BackupLocator::root()).filePath("00008110-000A");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile info(QDir(folder).filePath("Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(PropertyList::toXml(QVariantMap{{"Device Name", "Phone"}}));
    // Closing flushes the buffered bytes, so the scan, which opens the file by its path, sees the
    // whole property list.
    info.close();
    const BackupScan scan = BackupLocator::scan();
    ASSERT_EQ(scan.kind(), BackupScan::Kind::found);
    EXPECT_EQ(scan.backups().front().deviceName, "Phone");
    // This folder lies outside any TestDir, so it has to be deleted explicitly.
    QDir(BackupLocator::root()).removeRecursively();
}
