#include "platform/Zip.h"
#include "support/TestDir.h"
#include "transfer/WifiTransferPrep.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Every path inside the archive, relative, sorted; folders end with "/".
QStringList contents(const QString& archive) {
    const auto folder = Zip::unpack(archive);
    if (!folder)
        return {"<unreadable>"};
    QStringList found;
    QDirIterator it((*folder)->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root((*folder)->path());
    while (it.hasNext()) {
        it.next();
        found << root.relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
    }
    found.sort();
    return found;
}

TEST(WifiTransferPrep, FoldersBecomeArchivesInPickedOrder) {
    TestDir dir;
    const QString a = dir.createFile("a.txt", "A");
    dir.createFile("Vacances/plage.jpg", "jpeg");
    dir.createFile("Vacances/Jour 2/.cache", "h");
    const QString folder = dir.filePath("Vacances");
    const QString b = dir.createFile("b.pdf", "B");
    const QString gone = dir.filePath("gone.txt");

    const QStringList result = WifiTransferPrep::prepare({a, folder + "/", b, gone, folder});
    const QString archive = QDir(WifiTransferPrep::outputFolder()).filePath("Vacances.zip");
    EXPECT_EQ(result, QStringList({a, archive, b, gone, archive}));
    EXPECT_TRUE(WifiTransferPrep::outputFolder().endsWith("/Ferrolin-Transfert"));
    EXPECT_EQ(contents(archive),
              QStringList({"Vacances/", "Vacances/Jour 2/", "Vacances/Jour 2/.cache", "Vacances/plage.jpg"}));
    // The picked files are served where they lie, never copied.
    const QStringList made = QDir(WifiTransferPrep::outputFolder()).entryList(QDir::Files);
    EXPECT_FALSE(made.contains("a.txt") || made.contains("b.pdf"));
}

TEST(WifiTransferPrep, SameNameReplacesTheEarlierArchive) {
    TestDir dir;
    dir.createFile("one/Docs/first.txt", "1");
    dir.createFile("two/Docs/second.txt", "2");
    const QStringList result = WifiTransferPrep::prepare({dir.filePath("one/Docs"), dir.filePath("two/Docs")});
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result.at(0), result.at(1));
    EXPECT_EQ(contents(result.at(1)), QStringList({"Docs/", "Docs/second.txt"}));

    // Preparing again replaces it once more.
    const QString empty = dir.createFolder("three/Docs");
    EXPECT_EQ(WifiTransferPrep::prepare({empty}), QStringList({result.at(0)}));
    EXPECT_EQ(contents(result.at(0)), QStringList({"Docs/"}));
}

// A folder whose archive cannot be made (its name plus ".zip" is longer than a file name may be)
// is named as failed for the page to show, not dropped without a word.
TEST(WifiTransferPrep, AFolderThatCannotBeZippedIsReportedAsFailed) {
    TestDir dir;
    const QString file = dir.createFile("a.txt", "A");
    dir.createFile(QString(253, 'n') + "/inside.txt", "i");
    const QString folder = dir.filePath(QString(253, 'n'));
    const WifiTransferPrep::Prepared prepared = WifiTransferPrep::prepareItems({folder, file});
    EXPECT_EQ(prepared.items, QStringList({file}));
    EXPECT_EQ(prepared.failed, QStringList({folder}));
}

TEST(WifiTransferPrep, UnreadableFolderIsLeftOut) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TestDir dir;
    dir.createFile("Locked/inner/secret.txt", "s");
    const QString inner = dir.filePath("Locked/inner");
    QFile::setPermissions(inner, QFile::WriteOwner);
    EXPECT_EQ(WifiTransferPrep::prepare({dir.filePath("Locked")}), QStringList());
    QFile::setPermissions(inner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
