/*
 * Checks where a backed-up photo goes (the backup folder, its month folder, a clean and free file
 * name), which photos are ignored, and how the history of copies is keyed and saved. The settings,
 * the clock, the time zone and the history are shared by the whole process, so tests that change
 * them clear or restore them at the end. History tests compare the file on disk with what is held
 * in memory, and reload to tell one from the other.
 */
#include "photos/PhotoBackupFolder.h"
#include "photos/CopyHistory.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/TestDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Empty when the file cannot be opened, which differs from the "[]" of an empty history.
QByteArray historyFile() {
    QFile file(CopyHistory::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and a failure ends only this helper, not the test
// that called it.
void writeHistoryFile(const QByteArray& bytes) {
    QFile file(CopyHistory::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sorted, so that callers need not know the order of saving. A file that is not a JSON array gives
// no keys.
QStringList savedKeys() {
    QStringList keys;
    for (const QJsonValue& value : QJsonDocument::fromJson(historyFile()).array())
        keys.append(value.toString());
    keys.sort();
    return keys;
}

// Runs the block with the time zone TZ names.
class ZoneScope {
public:
    // The C library takes up the changed variable at tzset.
    explicit ZoneScope(const char* zone) : m_previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope() {
        // An unset TZ reads as empty and must be unset again: left empty, it would mean UTC.
        if (m_previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

} // namespace

TEST(PhotoBackupFolder, theFolderIsTheStoredPathElseTheDefault) {
    Settings::remove("photoBackupFolder");
    EXPECT_EQ(PhotoBackupFolder::current(), Paths::home() + "/Pictures/Ferrolin");
    // The folder does not exist, and the stored path is still given as it is.
    Settings::setString("photoBackupFolder", "/nowhere/yet");
    EXPECT_EQ(PhotoBackupFolder::current(), "/nowhere/yet");
    Settings::remove("photoBackupFolder");
}

TEST(PhotoBackupFolder, monthFolderNames) {
    // In a zone west of UTC, midnight on 1 January 1990 would still fall in 1989.
    const ZoneScope zone("UTC");
    Clock::setForTesting([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC); });
    // With the clock in December 2026, years from 1990 to 2027, the next one, are accepted; 1989
    // and 2028 are not.
    const struct {
        std::optional<QDateTime> date;
        QString name;
    } cases[] = {
        {QDateTime(QDate(2023, 3, 15), QTime(10, 0), Qt::UTC), "2023-03"},
        {QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC), "1990-01"},
        {QDateTime(QDate(1989, 12, 31), QTime(12, 0), Qt::UTC), "Date-inconnue"},
        {QDateTime(QDate(2027, 11, 2), QTime(12, 0), Qt::UTC), "2027-11"},
        {QDateTime(QDate(2028, 1, 1), QTime(12, 0), Qt::UTC), "Date-inconnue"},
        {std::nullopt, "Date-inconnue"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhotoBackupFolder::monthName(c.date), c.name) << c.name.toStdString();
    Clock::setForTesting({});
}

TEST(PhotoBackupFolder, theMonthIsReadInTheUsersTimeZone) {
    const ZoneScope zone("Europe/Paris");
    // Paris is an hour ahead in winter: 23:30 UTC on 31 January is 00:30 on 1 February there.
    EXPECT_EQ(PhotoBackupFolder::monthName(QDateTime(QDate(2024, 1, 31), QTime(23, 30), Qt::UTC)), "2024-02");
}

// The number goes before the last dot, or at the end without one. In the long case, 250 letters
// and ".HEIC" make 255 characters; two letters give way to "-2", and 248 + 2 + 5 is 255 again.
TEST(PhotoBackupFolder, takenNamesGetANumber) {
    EXPECT_EQ(PhotoBackupFolder::suffixedName("IMG_0042.HEIC", "17"), "IMG_0042-17.HEIC");
    EXPECT_EQ(PhotoBackupFolder::suffixedName("notes", "2"), "notes-2");
    EXPECT_EQ(PhotoBackupFolder::suffixedName("archive.tar.gz", "2"), "archive.tar-2.gz");
    // A name of the longest length gives room to its number from its base.
    EXPECT_EQ(PhotoBackupFolder::suffixedName(QString(250, u'a') + ".HEIC", "2"), QString(248, u'a') + "-2.HEIC");

    TestDir dir;
    EXPECT_EQ(PhotoBackupFolder::freeName(dir.path(), "IMG_0001.HEIC"), "IMG_0001.HEIC");
    dir.createFile("IMG_0001.HEIC", "a");
    // A folder takes a name as a file does. Numbers start at 2, so the next free one is 3.
    dir.createFolder("IMG_0001-2.HEIC");
    EXPECT_EQ(PhotoBackupFolder::freeName(dir.path(), "IMG_0001.HEIC"), "IMG_0001-3.HEIC");
}

TEST(PhotoBackupFolder, aDevicesFileNameNeverLeavesTheMonthFolder) {
    EXPECT_EQ(PhotoBackupFolder::diskName("IMG_0001.HEIC", 3), "IMG_0001.HEIC");
    EXPECT_EQ(PhotoBackupFolder::diskName("../../.bashrc", 3), ".._.._.bashrc");
    EXPECT_EQ(PhotoBackupFolder::diskName("/etc/passwd", 3), "_etc_passwd");
    EXPECT_EQ(PhotoBackupFolder::diskName("a\nb\tc", 3), "a_b_c");
    // These cannot name a file, so the number passed in makes the name.
    EXPECT_EQ(PhotoBackupFolder::diskName("..", 7), "fichier-7");
    EXPECT_EQ(PhotoBackupFolder::diskName(".", 7), "fichier-7");
    EXPECT_EQ(PhotoBackupFolder::diskName("", 7), "fichier-7");
}

TEST(PhotoBackupFolder, theIgnoreListIsReadWithOrWithoutEscapedSlashes) {
    TestDir dir;
    EXPECT_TRUE(PhotoBackupFolder::ignoreList(dir.path()).isEmpty());
    // In JSON, "\/" and "/" are the same character; the raw string keeps the backslash in the
    // file.
    dir.createFile(".Ferrolin-ignores.json", R"(["2024-03\/IMG_0001.HEIC","2024-04/IMG_0002.JPG"])");
    EXPECT_EQ(PhotoBackupFolder::ignoreList(dir.path()),
              (QSet<QString>{"2024-03/IMG_0001.HEIC", "2024-04/IMG_0002.JPG"}));
    // An object, an array of numbers and an array cut short each give an empty list, not an error.
    for (const QByteArray& bad : {QByteArray(R"({"a":1})"), QByteArray("[1,2]"), QByteArray("[\"x\"")}) {
        dir.createFile(".Ferrolin-ignores.json", bad);
        EXPECT_TRUE(PhotoBackupFolder::ignoreList(dir.path()).isEmpty()) << bad.constData();
    }
}

TEST(CopyHistory, keysFollowTheFourFields) {
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    EXPECT_EQ(CopyHistory::key("iPhone", "IMG_0001.HEIC", 512, epoch.addSecs(90)),
              "iPhone|IMG_0001.HEIC|512|90");
    EXPECT_EQ(CopyHistory::key("iPhone", "", 5, epoch.addSecs(1)), "iPhone||5|1");
    // A bar in the name is kept unescaped, and an invalid date counts as 0.
    EXPECT_EQ(CopyHistory::key("d", "a|b", 1, QDateTime()), "d|a|b|1|0");
    // Minus 1.5 seconds gives -1, not -2: the fraction is dropped towards zero.
    EXPECT_EQ(CopyHistory::key("d", "f", 1, epoch.addMSecs(-1500)), "d|f|1|-1");
    EXPECT_EQ(CopyHistory::key("d", "f", 1, epoch.addSecs(3'999'999'999)), "d|f|1|3999999999");
    // Four thousand million seconds, either way from the epoch, is out of range and gives 0; one
    // second less is kept.
    EXPECT_EQ(CopyHistory::key("d", "f", 1, epoch.addSecs(4'000'000'000)), "d|f|1|0");
    EXPECT_EQ(CopyHistory::key("d", "f", 1, epoch.addSecs(-4'000'000'000)), "d|f|1|0");
}

TEST(CopyHistory, roundTripAndSavesEveryFiftyNewKeys) {
    CopyHistory::reset();
    EXPECT_EQ(historyFile(), "[]");
    // k0 to k48 are 49 new keys, one short of a save; k49 below is the fiftieth and writes them
    // all.
    for (int i = 0; i < 49; ++i)
        CopyHistory::record(QString("k%1").arg(i));
    CopyHistory::record("k0"); // already there: not counted
    EXPECT_EQ(historyFile(), "[]");
    CopyHistory::record("k49");
    EXPECT_EQ(savedKeys().size(), 50);

    // Drops what is in memory, so that the keys can only come from the file.
    CopyHistory::reloadForTesting();
    EXPECT_TRUE(CopyHistory::contains("k49"));
    EXPECT_FALSE(CopyHistory::contains("k50"));
    CopyHistory::reset();
    CopyHistory::reloadForTesting();
    EXPECT_FALSE(CopyHistory::contains("k1"));
}

TEST(CopyHistory, aMalformedFileGivesAnEmptyHistoryThatTheNextSaveReplaces) {
    for (const QByteArray& bad :
         {QByteArray(R"({"a":"b"})"), QByteArray("12"), QByteArray("[\"a\",1]"), QByteArray("broken")}) {
        writeHistoryFile(bad);
        CopyHistory::reloadForTesting();
        // Even the array that does hold "a" is refused whole, because of the number beside it.
        EXPECT_FALSE(CopyHistory::contains("a")) << bad.constData();
        CopyHistory::record("x");
        // One new key is far from the fifty that save by themselves, so the save is asked for.
        CopyHistory::save();
        EXPECT_EQ(savedKeys(), QStringList{"x"});
    }
    CopyHistory::reset();
}
