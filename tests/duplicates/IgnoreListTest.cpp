/*
 * Checks how the ignore list of a folder is built, written and read back: a JSON array of paths
 * relative to that folder, kept in .Ferrolin-ignores.json at its top. Most tests give remember
 * absolute file URLs, then compare the raw bytes of the file or what read returns. The others call
 * encode, decode and relativePath directly, with no file involved. Each test that writes uses its
 * own TestDir, so no list carries over from one test to the next.
 */
#include "duplicates/IgnoreList.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Only names are built here: no test creates the files these URLs point to, so remember has to
// work for files that are not on disk.
QList<QUrl> urls(const TestDir& dir, const QStringList& relative) {
    QList<QUrl> list;
    for (const QString& path : relative)
        list << QUrl::fromLocalFile(dir.filePath(path));
    return list;
}

} // namespace

TEST(IgnoreListTest, RecordsTrashedPathsRelativeToTheFolderWithEscapedSlashes) {
    TestDir dir;
    ASSERT_TRUE(IgnoreList::remember(dir.path(), urls(dir, {"2024-03/IMG_0001.HEIC", "deep/er/IMG.jpg"})));
    EXPECT_EQ(dir.read(".Ferrolin-ignores.json"), R"(["2024-03\/IMG_0001.HEIC","deep\/er\/IMG.jpg"])");
    EXPECT_EQ(IgnoreList::read(dir.path()), (QStringList{"2024-03/IMG_0001.HEIC", "deep/er/IMG.jpg"}));

    // Later actions add to the list, each path once, sorted; nothing is ever removed.
    ASSERT_TRUE(IgnoreList::remember(dir.path(), urls(dir, {"2024-03/IMG_0001.HEIC", "2023-12/a.jpg"})));
    EXPECT_EQ(IgnoreList::read(dir.path()),
              (QStringList{"2023-12/a.jpg", "2024-03/IMG_0001.HEIC", "deep/er/IMG.jpg"}));
}

TEST(IgnoreListTest, SortsByCodePointsOfComposedTextsAndMergesCompositions) {
    const QString composed = QString::fromUtf8("\u00e9t\u00e9.jpg");
    const QString decomposed = QString::fromUtf8("e\u0301te\u0301.jpg");
    const QString astral = QString::fromUtf8("\U0001F600.jpg"); // above U+FFFF: after U+FF01
    const QString fullwidth = QString::fromUtf8("\uFF01.jpg");
    // Nine texts go in and eight come out, as the two spellings of the same name become the
    // composed one. Plain UTF-16 order would put U+1F600 before U+FF01, since its first unit is
    // 0xD83D.
    const QByteArray json =
        IgnoreList::encode({"9", "b", "10", "B", decomposed, composed, astral, fullwidth, "a/b"});
    EXPECT_EQ(IgnoreList::decode(json),
              (QStringList{"10", "9", "B", "a/b", "b", composed, fullwidth, astral}));
    EXPECT_TRUE(json.contains("\xc3\xa9")); // written as itself, not \u escaped
    EXPECT_EQ(IgnoreList::encode({}), "[]");
}

TEST(IgnoreListTest, ReadsSlashesEscapedOrNotAndRefusesWhatIsNotAListOfTexts) {
    EXPECT_EQ(IgnoreList::decode(R"(["a\/b", "c/d"])"), (QStringList{"a/b", "c/d"}));
    EXPECT_EQ(IgnoreList::decode("[]"), QStringList{});
    // One element that is not a text refuses the whole list, and empty input is refused too,
    // unlike "[]", which is a valid empty list.
    for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[1]"), QByteArray("[\"a\", null]"),
                                  QByteArray("not json"), QByteArray("")})
        EXPECT_FALSE(IgnoreList::decode(bad).has_value()) << bad.constData();
}

TEST(IgnoreListTest, ADamagedListIsReplacedAndAnEmptyActionStillWritesTheList) {
    TestDir dir;
    dir.createFile(".Ferrolin-ignores.json", R"({"not": "a list"})");
    ASSERT_TRUE(IgnoreList::remember(dir.path(), urls(dir, {"new.jpg"})));
    EXPECT_EQ(IgnoreList::read(dir.path()), QStringList{"new.jpg"});

    TestDir fresh;
    ASSERT_TRUE(IgnoreList::remember(fresh.path(), {}));
    EXPECT_EQ(fresh.read(".Ferrolin-ignores.json"), "[]");

    TestDir unsorted;
    unsorted.createFile(".Ferrolin-ignores.json", R"(["z.jpg","a.jpg"])");
    // Even with nothing to add, the file is rewritten, and its old entries come out sorted.
    ASSERT_TRUE(IgnoreList::remember(unsorted.path(), {}));
    EXPECT_EQ(unsorted.read(".Ferrolin-ignores.json"), R"(["a.jpg","z.jpg"])");
}

TEST(IgnoreListTest, RecordsOnlyFilesBelowTheFolder) {
    EXPECT_EQ(IgnoreList::relativePath("/photos", "/photos/2024-01/a.jpg"), "2024-01/a.jpg");
    EXPECT_EQ(IgnoreList::relativePath("/photos/", "/photos/a.jpg"), "a.jpg");
    EXPECT_EQ(IgnoreList::relativePath("/", "/photos/a.jpg"), "photos/a.jpg");
    // "/photos-old" begins with the text "/photos", so a bare prefix test would accept it: the
    // match has to end at a slash.
    EXPECT_FALSE(IgnoreList::relativePath("/photos", "/photos-old/a.jpg").has_value());
    EXPECT_FALSE(IgnoreList::relativePath("/photos", "/elsewhere/a.jpg").has_value());

    TestDir dir;
    dir.createFolder("inside");
    // The outside file is dropped without making the call fail.
    ASSERT_TRUE(
        IgnoreList::remember(dir.filePath("inside"), {QUrl::fromLocalFile(dir.filePath("inside-not/a.jpg")),
                                                      QUrl::fromLocalFile(dir.filePath("inside/b.jpg"))}));
    EXPECT_EQ(IgnoreList::read(dir.filePath("inside")), QStringList{"b.jpg"});
}

TEST(IgnoreListTest, AFailedWriteLeavesNoFileBehind) {
    TestDir dir;
    // The file lies below the folder given, so the call fails because the folder is missing, not
    // because the path was filtered out.
    EXPECT_FALSE(IgnoreList::remember(dir.filePath("missing-folder"), urls(dir, {"missing-folder/a.jpg"})));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing-folder/.Ferrolin-ignores.json")));
    // Hidden entries are listed because the list's own name starts with a dot. This also shows
    // that the missing folder was not created.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
