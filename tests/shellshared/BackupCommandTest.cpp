/*
 * Checks the backup command against a real sh and the opening of the backup folder against a
 * recording launcher. Each test first points XDG_DATA_HOME into its own test folder, because both
 * the command and the expected path derive from that variable. The variable belongs to the whole
 * process, so the guard objects that set it must be destroyed in reverse order of creation.
 */
#include "shell/shared/BackupCommand.h"

#include "Fakes.h"
#include "platform/Paths.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Points the data folder somewhere else while it lives.
class DataHome {
public:
    explicit DataHome(const QString& folder) : m_saved(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", m_saved); }

private:
    QByteArray m_saved;
};

TEST(BackupCommandTest, TheCommandNamesTheFolderTheProgramReadsAsAShellReadsIt) {
    TestDir dir;
    const QString start = QStringLiteral("idevicebackup2 backup --full ");
    for (const char* raw : {"plain", "with space", "l'été", "$HOME;rm -rf x", "a\\b`c`\"q\""}) {
        const QString name = QString::fromUtf8(raw);
        const DataHome home(dir.filePath(name));
        const QString command = BackupCommand::text();
        ASSERT_TRUE(command.startsWith(start)) << command.toStdString();
        // What a shell makes of the folder's word is the folder itself.
        QProcess shell;
        // printf %s prints its arguments joined, with no newline. An unquoted "with space" would
        // arrive as two words and print "withspace", so any quoting mistake changes the output.
        shell.start("sh", {"-c", "printf %s " + command.mid(start.size())});
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), Paths::mobileSyncBackup())
            << name.toStdString();
    }
    const DataHome home(dir.filePath("plain"));
    EXPECT_EQ(BackupCommand::text(), start + Paths::mobileSyncBackup()) << "no quotes where none are needed";
}

TEST(BackupCommandTest, OpeningTheFolderMakesItFirst) {
    TestDir dir;
    const DataHome home(dir.filePath("data"));
    FakeLauncher launcher;
    const QString folder = Paths::mobileSyncBackup();
    // The folder must be absent here, or the check after openFolder() would not show who made it.
    ASSERT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(BackupCommand::openFolder());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // A file where the folder should be: nothing to open, and the caller is told.
    const DataHome blocked(dir.filePath("blocked"));
    // The plain file occupies a name on the folder's path, so the folder cannot be made.
    dir.createFile("blocked/MobileSync", "not a folder");
    EXPECT_FALSE(BackupCommand::openFolder());
    // The count still includes the first, successful opening; the failed call must not reach the
    // launcher.
    EXPECT_EQ(launcher.opened.size(), 1);
}

} // namespace
