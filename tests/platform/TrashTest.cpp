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

#include <cstdio>
#include <functional>

#include <sys/stat.h>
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

// A name too long to stand in the Trash beside its record's is cut between two characters a
// reader sees, its extension kept; a second file of that name is numbered before the extension.
TEST_F(TrashTest, ALongNameIsCutAtACharacterKeepingItsExtension) {
    const QString emoji = QString::fromUtf8("😀");
    const QString accented = QString::fromUtf8("e\xcc\x81"); // e + U+0301: 3 bytes
    const struct {
        QString name; // at most 255 bytes, as a file system takes
        QString first;
        QString second;
    } cases[] = {
        {QString(125, u'é') + ".jpeg", QString(120, u'é') + ".jpeg", QString(119, u'é') + ".2.jpeg"},
        {emoji.repeated(62) + "ab.png", emoji.repeated(60) + ".png", emoji.repeated(59) + ".2.png"},
        // An extension too long to keep whole is no extension.
        {"a." + QString(253, u'y'), "a." + QString(243, u'y'), "a." + QString(241, u'y') + ".2"},
        // Never between a letter and its combining accent.
        {accented.repeated(83) + ".txt", accented.repeated(80) + ".txt", accented.repeated(79) + ".2.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        TestDir::removeTree(homeTrash());
        TestDir dir;
        const QString one = dir.createFile("one/" + c.name, "first");
        const QString two = dir.createFile("two/" + c.name, "second");
        ASSERT_TRUE(Trash::moveToTrash(one));
        ASSERT_TRUE(Trash::moveToTrash(two));
        QStringList expected{c.first, c.second};
        expected.sort();
        EXPECT_EQ(QDir(homeTrash() + "/files").entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        for (const auto& [name, bytes] : {std::pair{c.first, "first"}, std::pair{c.second, "second"}}) {
            QFile trashed(homeTrash() + "/files/" + name);
            ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
            EXPECT_EQ(trashed.readAll(), bytes);
            EXPECT_TRUE(QFileInfo::exists(homeTrash() + "/info/" + name + ".trashinfo"));
        }
    }
}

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

// A Trash folder swapped for another folder after it was checked, before anything is written into
// it (another user's own on a volume whose top anyone may write into), receives nothing: every
// file of the batch goes into the folder that was checked, held by its descriptor, with its
// record.
TEST_F(TrashTest, AFolderSwappedInAfterTheCheckReceivesNothing) {
    SmallDisk disk(4 << 20);
    TestDir dir;
    const QString uid = QString::number(::getuid());
    const struct {
        const char* name;
        QString trash;  // where the Trash folder is checked
        QString files;  // where the trashed files are
        uid_t newcomer; // who owns the folder swapped in
    } cases[] = {
        {"the home Trash", homeTrash(), dir.path(), ::getuid()},
        {"a volume's Trash", disk.path() + "/.Trash-" + uid, disk.path() + "/photos", 4242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.trash != homeTrash() && !disk.mounted()) {
            std::puts("mounting a volume needs the superuser: only the home Trash is tried");
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(c.files));
        if (c.trash != homeTrash()) {
            ASSERT_EQ(::chmod(QFile::encodeName(disk.path()).constData(), 0777), 0); // not sticky
        }
        const QString checked = c.trash + ".checked";
        int calls = 0;
        Trash::setCheckedForTesting([&](const QString& folder) {
            ++calls;
            EXPECT_EQ(folder, c.trash);
            EXPECT_TRUE(QDir().rename(c.trash, checked));
            for (const QString& inside : {c.trash + "/files", c.trash + "/info"})
                EXPECT_TRUE(QDir().mkpath(inside));
            for (const QString& made : {c.trash, c.trash + "/files", c.trash + "/info"})
                EXPECT_EQ(::chown(QFile::encodeName(made).constData(), c.newcomer, ::getgid()), 0);
        });
        QStringList names;
        {
            Trash::Batch batch;
            for (int i = 1; i <= 5; ++i) {
                const QString name = QString("photo %1.jpg").arg(i);
                QFile file(c.files + '/' + name);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4);
                file.close();
                const auto moved = batch.move(file.fileName());
                EXPECT_TRUE(moved) << moved.error().toStdString();
                names << name;
            }
        }
        Trash::setCheckedForTesting(nullptr);
        EXPECT_EQ(calls, 1);
        const auto listed = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        };
        EXPECT_EQ(listed(c.trash + "/files"), QStringList());
        EXPECT_EQ(listed(c.trash + "/info"), QStringList());
        EXPECT_EQ(listed(checked + "/files"), names);
        EXPECT_EQ(listed(checked + "/info").size(), names.size());
        EXPECT_EQ(listed(c.files), QStringList());
        TestDir::removeTree(c.trash);
        TestDir::removeTree(checked);
    }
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

// A volume's Trash folder is used only when it is this user's own: the user's folder in an
// administrator's sticky $topdir/.Trash only when neither group nor others may write into it, else
// $topdir/.Trash-$uid, else a refusal that names why. Nothing is made inside a folder that is
// then passed over or refused.
TEST_F(TrashTest, AVolumesTrashIsUsedOnlyWhenItIsTheUsersOwn) {
    SmallDisk disk(4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a volume needs the superuser";
    const QString top = disk.path();
    const QString uid = QString::number(::getuid());
    const QString shared = top + "/.Trash";
    const QString mine = shared + '/' + uid;
    const QString own = top + "/.Trash-" + uid;
    const QString elsewhere = top + "/elsewhere";
    constexpr uid_t another = 4242;
    const auto folder = [](const QString& path, mode_t mode, uid_t owner = ::getuid()) {
        const QByteArray native = QFile::encodeName(path);
        ASSERT_EQ(::mkdir(native.constData(), 0700), 0) << path.toStdString();
        ASSERT_EQ(::chmod(native.constData(), mode), 0);
        ASSERT_EQ(::chown(native.constData(), owner, ::getgid()), 0);
    };
    const auto link = [](const QString& target, const QString& path) {
        ASSERT_TRUE(QFile::link(target, path));
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString receiver;    // the Trash folder that receives the file; empty: refused
        QString untouched{}; // a folder inside which nothing may be made
        const char* refusal = "";
    } cases[] = {
        {"the user's folder in a sticky .Trash",
         [&] {
             folder(shared, 01777);
             folder(mine, 0700);
         },
         mine},
        {"made in a sticky .Trash", [&] { folder(shared, 01777); }, mine},
        {"another user's, open to all",
         [&] {
             folder(shared, 01777);
             folder(mine, 0777, another);
         },
         own, mine},
        {"another user's, closed",
         [&] {
             folder(shared, 01777);
             folder(mine, 0700, another);
         },
         own, mine},
        {"the user's, open to others",
         [&] {
             folder(shared, 01777);
             folder(mine, 0757);
         },
         own, mine},
        {"the user's, open to its group",
         [&] {
             folder(shared, 01777);
             folder(mine, 0770);
         },
         own, mine},
        {"a link to a folder of the user's",
         [&] {
             folder(shared, 01777);
             folder(elsewhere, 0700);
             link(elsewhere, mine);
         },
         own, elsewhere},
        {"a .Trash without the sticky bit", [&] { folder(shared, 0777); }, own, shared},
        {"a .Trash that is a link to a sticky folder",
         [&] {
             folder(elsewhere, 01777);
             link(elsewhere, shared);
         },
         own, elsewhere},
        {"a .Trash-uid of another user",
         [&] { folder(own, 0777, another); },
         {},
         own,
         "belongs to another user"},
        {"both of another user",
         [&] {
             folder(shared, 01777);
             folder(mine, 0777, another);
             folder(own, 0777, another);
         },
         {},
         own,
         "belongs to another user"},
        {"a .Trash-uid that is a link to a folder of the user's",
         [&] {
             folder(elsewhere, 0700);
             link(elsewhere, own);
         },
         {},
         elsewhere,
         "is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name :
             QDir(top).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            TestDir::removeTree(top + '/' + name);
        c.prepare();
        QFile file(top + "/photos/a.jpg");
        ASSERT_TRUE(QDir().mkpath(top + "/photos"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4);
        file.close();
        const auto moved = Trash::moveToTrash(file.fileName());
        if (c.receiver.isEmpty()) {
            ASSERT_FALSE(moved);
            EXPECT_TRUE(moved.error().contains(c.refusal)) << moved.error().toStdString();
            EXPECT_TRUE(QFileInfo::exists(file.fileName()));
        } else {
            ASSERT_TRUE(moved) << moved.error().toStdString();
            EXPECT_TRUE(QFileInfo::exists(c.receiver + "/files/a.jpg"));
            EXPECT_TRUE(QFileInfo::exists(c.receiver + "/info/a.jpg.trashinfo"));
        }
        // Nothing made inside a folder passed over or refused.
        const QStringList inside =
            QDir(c.untouched).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(c.untouched.isEmpty() || inside.isEmpty()) << inside.join(", ").toStdString();
        EXPECT_TRUE(workingFolder().isEmpty());
    }
}

} // namespace
