/*
 * Runs the folder copy on real files: walk lists the items below a source, copyOne handles one
 * item and returns its Outcome, and problem judges a source and destination pair before anything
 * is copied. copyAll chains walk and copyOne, while some tests build an Item by hand to reach a
 * state that a walk would not give, such as a source that has gone. The tests look at the disk as
 * well as at the outcome, so a harmed source, a lost destination file or a leftover temporary file
 * fails them too.
 */
#include "folder-copy/FilesCopyModel.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

using Item = FilesCopyModel::Item;
using Outcome = FilesCopyModel::Outcome;

namespace {

// Sorted, so that a comparison does not depend on the order in which the walk meets the entries.
// The sort is case sensitive: "Photos/2023/b.jpg" comes before "a.txt" because capitals sort
// first.
QStringList relativePaths(const QList<Item>& items) {
    QStringList paths;
    for (const Item& item : items)
        paths << item.relativePath;
    paths.sort();
    return paths;
}

// Every file the run of `items` would handle, with its outcome.
std::vector<Outcome> copyAll(const QString& source, const QString& destination) {
    std::vector<Outcome> outcomes;
    // The walk is evaluated once and its list is complete before the first copy. Files that the
    // copies add are therefore not handled in the same run, which matters when the destination
    // contains the source.
    for (const Item& item : FilesCopyModel::walk(source))
        outcomes.push_back(FilesCopyModel::copyOne(item, source, destination));
    return outcomes;
}

// The default filter would leave out dot files and broken links. They are asked for here so that a
// temporary file left behind shows up whatever its name.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(FolderCopyWalk, ListsRegularFilesWithTheirSubPathsLeavingOutHiddenItemsAndLinks) {
    TestDir dir;
    dir.createFile("src/a.txt", "abc");
    dir.createFile("src/Photos/2023/b.jpg", "12345");
    dir.createFile("src/empty.txt", "");
    dir.createFile("src/.hidden", "x");
    dir.createFile("src/.secret/inside.txt", "x");
    dir.createFile("outside/c.txt", "c");
    // One link leads to a file inside the source and the other to a folder outside it. Following
    // the second would bring "c.txt" into the list.
    QFile::link(dir.filePath("src/a.txt"), dir.filePath("src/link-to-file"));
    QFile::link(dir.filePath("outside"), dir.filePath("src/link-to-folder"));
    // A pipe would block the copy for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("src/pipe")).constData(), 0600), 0);

    const QList<Item> items = FilesCopyModel::walk(dir.filePath("src"));
    EXPECT_EQ(relativePaths(items), (QStringList{"Photos/2023/b.jpg", "a.txt", "empty.txt"}));
    const auto b = std::find_if(items.begin(), items.end(),
                                [](const Item& i) { return i.relativePath.endsWith("b.jpg"); });
    // The size is in bytes, 5 for "12345". The url is the full path, while relativePath is the
    // part below the source that copyOne puts below the destination.
    EXPECT_EQ(b->size, 5);
    EXPECT_EQ(b->url, dir.filePath("src/Photos/2023/b.jpg"));
    // A trailing slash on the source changes nothing.
    EXPECT_EQ(relativePaths(FilesCopyModel::walk(dir.filePath("src") + "/")), relativePaths(items));
}

TEST(FolderCopyWalk, AMissingOrEmptyFolderGivesNothing) {
    TestDir dir;
    // The folder holds a sub-folder but no file. Folders give no item of their own, so the list is
    // still empty.
    dir.createFolder("empty/sub");
    EXPECT_TRUE(FilesCopyModel::walk(dir.filePath("empty")).isEmpty());
    EXPECT_TRUE(FilesCopyModel::walk(dir.filePath("missing")).isEmpty());
    // A file is not a folder to walk.
    EXPECT_TRUE(FilesCopyModel::walk(dir.createFile("file.txt", "x")).isEmpty());
}

TEST(FolderCopyWalk, StopsWhenAsked) {
    TestDir dir;
    for (int i = 0; i < 20; ++i)
        dir.createFile(QString("src/%1.txt").arg(i), "x");
    // The flag is set before the walk begins, so the result does not hang on timing: with 20 files
    // there, an empty list can only come from the flag.
    std::atomic_bool stop = true;
    EXPECT_TRUE(FilesCopyModel::walk(dir.filePath("src"), &stop).isEmpty());
}

TEST(FolderCopyOne, CopiesNewFilesIntoTheSameSubFoldersKeepingTheirDates) {
    TestDir dir;
    // A date well in the past, so the time at which the copy is written cannot pass for it.
    // Comparing in UTC keeps the machine's time zone out of the test.
    const QDateTime when(QDate(2023, 5, 4), QTime(10, 0), Qt::UTC);
    dir.createFile("src/Photos/2023/a.jpg", "photo", when);
    // Nothing exists at "dest" yet, so copyOne has to make the folder and both levels below it.
    const auto outcomes = copyAll(dir.filePath("src"), dir.filePath("dest"));
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::copied}));
    EXPECT_EQ(dir.read("dest/Photos/2023/a.jpg"), "photo");
    EXPECT_EQ(QFileInfo(dir.filePath("dest/Photos/2023/a.jpg")).lastModified().toUTC(), when);
    // No temporary file is left beside it.
    EXPECT_EQ(namesIn(dir.filePath("dest/Photos/2023")), QStringList{"a.jpg"});
    // The source is as it was.
    EXPECT_EQ(dir.read("src/Photos/2023/a.jpg"), "photo");
}

TEST(FolderCopyOne, SkipsSameSizeReplacesOtherSizesAndCopiesEmptySourcesAgain) {
    struct Case {
        const char* name;
        QByteArray source;
        // No value means no file at the destination, which is another case than a file of zero
        // bytes.
        std::optional<QByteArray> destination;
        Outcome outcome;
        QByteArray after;
    };
    // Only sizes are compared, not contents: "abcd" over "wxyz" is 4 bytes against 4, so it is
    // skipped and "wxyz" stays. Size 0 is the exception: an empty source is copied even over an
    // empty file, where both sizes are 0.
    const Case cases[] = {
        {"same size, other content", "abcd", QByteArray("wxyz"), Outcome::skipped, "wxyz"},
        {"other size", "abcd", QByteArray("old content"), Outcome::copied, "abcd"},
        {"empty source over a file", "", QByteArray("something"), Outcome::copied, ""},
        {"empty source over an empty file", "", QByteArray(""), Outcome::copied, ""},
        {"nothing there", "abcd", std::nullopt, Outcome::copied, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since a "dest/f.txt" left by the case before would change
        // the outcome of "nothing there".
        TestDir dir;
        dir.createFile("src/f.txt", c.source);
        if (c.destination)
            dir.createFile("dest/f.txt", *c.destination);
        EXPECT_EQ(copyAll(dir.filePath("src"), dir.filePath("dest")), std::vector<Outcome>{c.outcome});
        EXPECT_EQ(dir.read("dest/f.txt"), c.after);
        EXPECT_EQ(namesIn(dir.filePath("dest")), QStringList{"f.txt"});
    }
}

TEST(FolderCopyOne, AFailedCopyLeavesTheOldDestinationFileWhole) {
    TestDir dir;
    dir.createFile("dest/gone.txt", "the only copy left");
    // The source went away between the walk and the copy.
    const Item item{dir.filePath("src/gone.txt"), "gone.txt", 3};
    // The item says 3 bytes and the old file has 18, so the same-size rule cannot skip it and the
    // copy is really tried. The old file may be replaced only once the new content has been read.
    EXPECT_EQ(FilesCopyModel::copyOne(item, dir.filePath("src"), dir.filePath("dest")), Outcome::failed);
    EXPECT_EQ(dir.read("dest/gone.txt"), "the only copy left");
    EXPECT_EQ(namesIn(dir.filePath("dest")), QStringList{"gone.txt"});
}

TEST(FolderCopyOne, NeverClearsAFolderThatStandsInTheFilesPlace) {
    TestDir dir;
    dir.createFile("src/name", "file");
    // The destination has a folder where the source has a file of the same name. Putting the file
    // there would mean removing the folder with its contents, so the item fails instead.
    dir.createFile("dest/name/keep.txt", "kept");
    EXPECT_EQ(copyAll(dir.filePath("src"), dir.filePath("dest")), std::vector<Outcome>{Outcome::failed});
    EXPECT_EQ(dir.read("dest/name/keep.txt"), "kept");
}

TEST(FolderCopyOne, ReplacesALinkAtTheDestinationNotWhatItPointsTo) {
    TestDir dir;
    dir.createFile("src/f.txt", "new content");
    dir.createFile("elsewhere/target.txt", "untouched");
    dir.createFolder("dest");
    // Opening "dest/f.txt" for writing would follow this link and overwrite the target. The link
    // itself has to be replaced by a regular file.
    QFile::link(dir.filePath("elsewhere/target.txt"), dir.filePath("dest/f.txt"));
    EXPECT_EQ(copyAll(dir.filePath("src"), dir.filePath("dest")), std::vector<Outcome>{Outcome::copied});
    EXPECT_FALSE(QFileInfo(dir.filePath("dest/f.txt")).isSymLink());
    EXPECT_EQ(dir.read("dest/f.txt"), "new content");
    EXPECT_EQ(dir.read("elsewhere/target.txt"), "untouched");
}

TEST(FolderCopyOne, ALinkIntoTheSourceAtTheDestinationIsReplacedNotFollowed) {
    TestDir dir;
    dir.createFile("src/a.txt", "source a, longer");
    dir.createFile("src/b.txt", "source b");
    dir.createFolder("dest");
    // Writing through this link would destroy "src/b.txt", a file of the source. The link points
    // to 8 bytes and the item has 16, so the sizes do not lead to a skip.
    QFile::link(dir.filePath("src/b.txt"), dir.filePath("dest/a.txt"));
    const Item item{dir.filePath("src/a.txt"), "a.txt", 16};
    EXPECT_EQ(FilesCopyModel::copyOne(item, dir.filePath("src"), dir.filePath("dest")), Outcome::copied);
    EXPECT_EQ(dir.read("src/b.txt"), "source b");
    EXPECT_EQ(dir.read("dest/a.txt"), "source a, longer");
    // A linked folder that leads into the source is refused.
    QFile::link(dir.filePath("src"), dir.filePath("dest/inner"));
    // Here the link is a parent folder and not the file itself: "dest/inner/b.txt" resolves to
    // "src/b.txt". Replacing the last name only would still change the source, so copyOne has to
    // resolve the folder too. The url names another file, so a write would show in the content of
    // "b.txt".
    const Item b{dir.filePath("src/a.txt"), "inner/b.txt", 16};
    EXPECT_EQ(FilesCopyModel::copyOne(b, dir.filePath("src"), dir.filePath("dest")), Outcome::failed);
    EXPECT_EQ(dir.read("src/b.txt"), "source b");
}

TEST(FolderCopyOne, TheDestinationFileBeingTheSourceItselfIsSkipped) {
    TestDir dir;
    dir.createFile("src/f.txt", "");
    // The "./" makes the two paths differ as text although they reach one file. The file is empty
    // on purpose: an empty source is otherwise copied again, so skipped can only mean that the
    // file was recognised as itself.
    const Item item{dir.filePath("src/./f.txt"), "f.txt", 0};
    EXPECT_EQ(FilesCopyModel::copyOne(item, dir.filePath("src"), dir.filePath("src")), Outcome::skipped);
}

TEST(FolderCopyOne, ACopyIntoTheSourcesParentNeverChangesTheSource) {
    // The source lies inside the destination, so "s/x.txt" below the source would land on the
    // source's own "x.txt".
    TestDir dir;
    dir.createFile("d/s/x.txt", "source file");
    dir.createFile("d/s/s/x.txt", "a longer nested source file");
    dir.createFile("d/s/s/new/y.txt", "y");
    const QString source = dir.filePath("d/s");
    // The pair as a whole is accepted, so the source has to be protected item by item in copyOne.
    ASSERT_FALSE(FilesCopyModel::problem(source, dir.filePath("d")));
    const auto outcomes = copyAll(source, dir.filePath("d"));
    // The walk gives three items. "x.txt" goes to "d/x.txt" and is copied; "s/x.txt" and
    // "s/new/y.txt" would go to "d/s/x.txt" and "d/s/new/y.txt", both inside the source, and fail.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::failed), 2);
    EXPECT_EQ(dir.read("d/s/x.txt"), "source file");
    // A refused item does not leave a new folder in the source either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("d/s/new")));
    // What lands outside the source is copied.
    EXPECT_EQ(dir.read("d/x.txt"), "source file");
}

TEST(FolderCopyProblem, RefusesTheSameFolderAndADestinationInsideTheSource) {
    TestDir dir;
    const QString photos = dir.createFolder("Photos");
    dir.createFolder("Photos2");
    dir.createFolder("Photos/Backup");
    QFile::link(photos, dir.filePath("PhotosLink"));
    const QString same =
        "Le dossier à copier et le dossier de destination sont les mêmes. Choisis une autre destination.";
    const QString within =
        "La destination est à l'intérieur du dossier à copier. Choisis une destination ailleurs.";
    struct Case {
        QString source;
        std::optional<QString> destination;
        std::optional<QString> message;
    };
    // "Photos2" begins with the text "Photos" but is a sibling, so paths have to be compared by
    // whole names. A destination that does not exist yet is still judged by the folders above it,
    // and links, "..", and a trailing slash are resolved before comparing. With "/" as the source,
    // every absolute destination lies within it.
    const Case cases[] = {
        {photos, std::nullopt, std::nullopt},
        {photos, dir.filePath("Photos2"), std::nullopt},
        {photos, dir.filePath("Photos/Backup"), within},
        {photos, dir.filePath("Photos/Not yet made/deeper"), within},
        {photos, dir.filePath("PhotosLink"), same},
        {photos, photos + "/", same},
        {photos, dir.filePath("Photos/../Photos"), same},
        {dir.filePath("Photos/Backup"), photos, std::nullopt}, // the source inside the destination
        {"/", dir.filePath("Photos2"), within},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.source + " -> " + c.destination.value_or("none")).toStdString());
        // Comparing the optionals checks both things at once: no message where none is due, and
        // the exact text where one is.
        EXPECT_EQ(FilesCopyModel::problem(c.source, c.destination), c.message);
    }
}

TEST(FolderCopyProblem, ComparesCanonicallyEquivalentNamesAsEqual) {
    TestDir dir;
    const QString composed = QString::fromUtf8("Été");
    // The decomposed form writes "É" as "E" followed by a combining accent. The strings differ
    // unit by unit although they read the same.
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    // Only the composed folder exists; the destination spells it apart, below it.
    dir.createFolder(composed);
    // The decomposed path does not have to exist on disk, so the file system cannot be relied on
    // to match it. The names have to be brought to one form before they are compared.
    EXPECT_TRUE(
        FilesCopyModel::problem(dir.filePath(composed), dir.filePath(decomposed + "/copie")).has_value());
    // Case counts.
    EXPECT_FALSE(
        FilesCopyModel::problem(dir.filePath(composed), dir.filePath(composed.toUpper())).has_value());
}
