// The Trash is the desktop's Trash or a failure with its reason: a file goes into the home Trash
// or its volume's own, with its record, or stays where it was, and nothing lands in the working
// folder whatever stands where a Trash folder should be.

#include "platform/Trash.h"
#include "platform/Paths.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

// Runs in a working folder of its own, so that anything written there shows.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_working.path()));
        TestDir::removeTree(homeTrash());
    }
    void TearDown() override {
        QDir::setCurrent(m_previous);
        TestDir::removeTree(homeTrash());
    }

    static QString homeTrash() { return Paths::applicationSupport() + "/Trash"; }
    QStringList workingFolder() const {
        return QDir(m_working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    TestDir m_working;
    QString m_previous;
};

TEST_F(TrashTest, AFileGoesToTheHomeTrashWithItsRecord) {
    TestDir dir;
    const QString file = dir.createFile("100% été\n.txt", "bytes");
    ASSERT_TRUE(Trash::moveToTrash(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    QFile trashed(homeTrash() + "/files/100% été\n.txt");
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "bytes");
    QFile record(homeTrash() + "/info/100% été\n.txt.trashinfo");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray text = record.readAll();
    EXPECT_TRUE(text.startsWith("[Trash Info]\nPath=" + QFile::encodeName(file).toPercentEncoding("/") +
                                "\nDeletionDate="))
        << text.toStdString();
    EXPECT_TRUE(workingFolder().isEmpty());
}

// Something other than a folder where the home Trash or one of its folders should be: the file
// stays, the failure says why, and nothing is written in the working folder.
TEST_F(TrashTest, AHomeTrashThatIsNoFolderFailsByName) {
    const struct {
        const char* name;
        const char* plainFile; // inside the data folder
    } cases[] = {
        {"the Trash a plain file", "Trash"},
        {"its files folder a plain file", "Trash/files"},
        {"its info folder a plain file", "Trash/info"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir::removeTree(homeTrash());
        const QString plain = Paths::applicationSupport() + '/' + c.plainFile;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(plain).path()));
        QFile blocker(plain);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TestDir dir;
        const QString file = dir.createFile("a.pdf", "pdf");
        const auto moved = Trash::moveToTrash(file);
        ASSERT_FALSE(moved);
        EXPECT_TRUE(moved.error().contains("is not a folder")) << moved.error().toStdString();
        EXPECT_EQ(dir.read("a.pdf"), "pdf");
        EXPECT_TRUE(workingFolder().isEmpty()) << workingFolder().join(", ").toStdString();
    }
}

// A file on another volume goes to that volume's own Trash, its record's path relative to the
// volume's top; where that Trash cannot be, the file stays.
TEST_F(TrashTest, AFileOfAnotherVolumeGoesToThatVolumesTrash) {
    SmallDisk disk(4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a volume needs the superuser";
    const QString top = disk.path();
    const QString own = top + "/.Trash-" + QString::number(::getuid());
    QFile file(top + "/photos/a.jpg");
    ASSERT_TRUE(QDir().mkpath(top + "/photos"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4);
    file.close();
    ASSERT_TRUE(Trash::moveToTrash(file.fileName()));
    EXPECT_FALSE(QFileInfo::exists(file.fileName()));
    EXPECT_TRUE(QFileInfo::exists(own + "/files/a.jpg"));
    QFile record(own + "/info/a.jpg.trashinfo");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().startsWith("[Trash Info]\nPath=photos/a.jpg\n"));
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + "/files/a.jpg"));

    TestDir::removeTree(own);
    QFile blocker(own);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto moved = Trash::moveToTrash(file.fileName());
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().contains("is not a folder")) << moved.error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(file.fileName()));
    EXPECT_TRUE(workingFolder().isEmpty());
}

} // namespace
