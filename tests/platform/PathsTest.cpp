#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Restores the environment variable and the cached temporary folder after a test.
struct EnvGuard {
    QByteArray name, value;
    explicit EnvGuard(const char* n) : name(n), value(qgetenv(n)) {}
    ~EnvGuard() {
        qputenv(name.constData(), value);
        Paths::resetForTesting();
    }
};

} // namespace

TEST(Paths, MapsTheMacFoldersOntoXdg) {
    const QString home = QDir::homePath();
    EXPECT_EQ(Paths::applicationSupport(), home + "/.local/share");
    EXPECT_EQ(Paths::appFolder(), home + "/.local/share/Ferrolin");
    EXPECT_EQ(Paths::appSubfolder("Conversations"), home + "/.local/share/Ferrolin/Conversations");
    EXPECT_EQ(Paths::mobileSyncBackup(), home + "/.local/share/MobileSync/Backup");
    EXPECT_EQ(Paths::pictures(), home + "/Pictures");
    EXPECT_EQ(Paths::photoBackupDefault(), home + "/Pictures/Ferrolin");
}

TEST(Paths, TemporaryFolderIsPrivateUnderTheRuntimeFolder) {
    Paths::resetForTesting();
    const QString temporary = Paths::temporary();
    EXPECT_EQ(temporary, qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Ferrolin");
    EXPECT_EQ(modeOf(temporary) & 0777, 0700);
    const QString import = Paths::temporarySubfolder("Ferrolin-import");
    EXPECT_TRUE(QFileInfo(import).isDir());
    EXPECT_EQ(modeOf(import) & 0777, 0700);
}

TEST(Paths, RefusesAFolderThatIsNotPrivateOrIsALink) {
    EnvGuard runtimeGuard("XDG_RUNTIME_DIR");
    EnvGuard tmpGuard("TMPDIR");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(base.path()));
    const QString usual = base.filePath(QStringLiteral("ferrolin-%1").arg(::getuid()));

    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const QString elsewhere = base.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    const Case cases[] = {
        {"open to others", [&] { QDir().mkpath(usual); ::chmod(QFile::encodeName(usual).constData(), 0777); }},
        {"a link to another folder", [&] { QFile::link(elsewhere, usual); }},
        {"a plain file", [&] { QFile f(usual); f.open(QIODevice::WriteOnly); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(usual);
        QDir(usual).removeRecursively();
        c.plant();
        Paths::resetForTesting();
        const QString chosen = Paths::temporary();
        EXPECT_FALSE(chosen.isEmpty());
        EXPECT_NE(chosen, usual);
        EXPECT_TRUE(chosen.startsWith(base.path()));
        EXPECT_EQ(modeOf(chosen) & 0777, 0700);
        QFileInfo info(chosen);
        EXPECT_FALSE(info.isSymLink());
        QDir(chosen).removeRecursively();
    }
    // With nothing in the way, the usual name is made, private.
    QFile::remove(usual);
    QDir(usual).removeRecursively();
    Paths::resetForTesting();
    EXPECT_EQ(Paths::temporary(), usual);
    EXPECT_EQ(modeOf(usual) & 0777, 0700);
}
