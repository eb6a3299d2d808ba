/*
 * Checks where the program puts its data, scratch and runtime files, and that it accepts only
 * private folders for scratch and runtime. Several tests point an environment variable into a
 * temporary folder, plant an obstacle under the usual name, call resetForTesting so that the next
 * lookup does not reuse a cached folder, and then inspect the folder chosen instead. The sweeping
 * tests add a lock file beside the scratch folder, which decides whether leftovers may be removed.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the entry itself with lstat, so a link gives its own mode and not its target's. A missing
// path gives -1, and since -1 & 0777 is 0777, a comparison with 0700 still fails for it.
int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Restores the environment variable and the cached temporary folder after a test.
struct EnvGuard {
    QByteArray name, value;
    // Takes the value when it is built, so a guard has to stand before the qputenv or qunsetenv it
    // undoes.
    explicit EnvGuard(const char* n) : name(n), value(qgetenv(n)) {}
    ~EnvGuard() {
        qputenv(name.constData(), value);
        // Comes after the variable is restored, so the next lookup starts from the restored value
        // and not from the test's folder.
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

TEST(Paths, ScratchIsOnDiskAndTheRuntimeFolderKeepsOnlySecrets) {
    Paths::resetForTesting();
    // Bulky scratch files never go to the runtime folder, which a desktop keeps small, in memory.
    const QString temporary = Paths::temporary();
    EXPECT_EQ(temporary, qEnvironmentVariable("XDG_CACHE_HOME") + "/Ferrolin/tmp");
    EXPECT_EQ(modeOf(temporary) & 0777, 0700);
    // A failure becomes an empty path, which the isDir check below reports, where value() would
    // throw.
    const QString import = Paths::temporarySubfolder("Ferrolin-import").value_or(QString());
    EXPECT_TRUE(QFileInfo(import).isDir());
    EXPECT_EQ(modeOf(import) & 0777, 0700);
    const QString runtime = Paths::runtime();
    EXPECT_EQ(runtime, qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Ferrolin");
    EXPECT_EQ(modeOf(runtime) & 0777, 0700);
}

TEST(Paths, RefusesAScratchFolderThatIsNotPrivate) {
    EnvGuard cacheGuard("XDG_CACHE_HOME");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base.path()));
    const QString usual = base.filePath("Ferrolin/tmp");
    const QString elsewhere = base.filePath("elsewhere");
    // Private like a good folder, so in the link case only the link itself can be the reason for
    // refusing.
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    struct Case {
        const char* name;
        std::function<bool()> plant; // false when the case cannot be made here
    };
    const Case cases[] = {
        {"open to others", [&] { return QDir().mkpath(usual) && ::chmod(QFile::encodeName(usual).constData(), 0777) == 0; }},
        {"a link", [&] { QDir().mkpath(base.filePath("Ferrolin")); return QFile::link(elsewhere, usual); }},
        {"owned by another user",
         [&] {
             // Only the superuser can give a folder away.
             return ::geteuid() == 0 && QDir().mkpath(usual) &&
                    ::chown(QFile::encodeName(usual).constData(), 65534, 65534) == 0 &&
                    ::chmod(QFile::encodeName(usual).constData(), 0700) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two removals because the cases leave different things: the first takes a link away
        // without touching its target, the second a folder with its contents.
        QFile::remove(usual);
        QDir(usual).removeRecursively();
        if (!c.plant())
            continue;
        Paths::resetForTesting();
        const QString chosen = Paths::temporary();
        EXPECT_FALSE(chosen.isEmpty());
        EXPECT_NE(chosen, usual);
        // The replacement still has to lie under the cache folder the test set, not in some shared
        // place.
        EXPECT_TRUE(chosen.startsWith(base.path()));
        EXPECT_EQ(modeOf(chosen) & 0777, 0700);
        EXPECT_FALSE(QFileInfo(chosen).isSymLink());
        QDir(chosen).removeRecursively();
    }
    QFile::remove(usual);
    QDir(usual).removeRecursively();
}

TEST(Paths, LeftoversAreSweptOnlyByTheCopyThatRunsAlone) {
    Paths::resetForTesting();
    const QString leftover = QDir(Paths::temporarySubfolder("Ferrolin-Transfert").value()).filePath("old.zip");
    const QString sheet = QDir(Paths::runtime()).filePath("Ferrolin-fiche-old.pdf");
    for (const QString& path : {leftover, sheet}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Another copy of the program holds its share of the lock: nothing of its files goes.
    const QByteArray lockPath = QFile::encodeName(qEnvironmentVariable("XDG_CACHE_HOME") + "/Ferrolin/tmp.lock");
    const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file, not to the process, so this descriptor counts as
    // another copy would. Its shared lock is enough to make the claim below fail.
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    EXPECT_FALSE(Paths::claimScratchFolders());
    EXPECT_TRUE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(sheet));
    ::close(other);
    // Alone, the next start sweeps both folders and keeps them usable.
    Paths::resetForTesting();
    // Closing the other descriptor released its lock, so the claim can now succeed.
    EXPECT_TRUE(Paths::claimScratchFolders());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(sheet));
    EXPECT_TRUE(QFileInfo(Paths::temporary()).isDir());
    EXPECT_TRUE(QFileInfo(Paths::runtime()).isDir());
    // While this copy runs, a second one finds it and leaves the folders alone.
    const int second = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    // LOCK_NB makes the call fail at once; without it the test would wait for a lock its own
    // process holds.
    EXPECT_NE(::flock(second, LOCK_EX | LOCK_NB), 0);
    ::close(second);
    Paths::resetForTesting();
}

TEST(Paths, FreshFoldersOfEarlierRunsAreSweptToo) {
    EnvGuard cacheGuard("XDG_CACHE_HOME");
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString base = cache.filePath("Ferrolin");
    ASSERT_TRUE(QDir().mkpath(base));
    // The mode is set apart because mkpath leaves it to the umask, and a folder open to others
    // would not count as the program's own.
    const auto privateFolder = [](const QString& path) {
        return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
    };
    // Two earlier runs found the usual folder refused: one beside it, one in the cache folder.
    const QString earlier = base + "/tmp-a1b2c3";
    const QString earlierInCache = cache.filePath("ferrolin-tmp-d4e5f6");
    for (const QString& folder : {earlier, earlierInCache}) {
        ASSERT_TRUE(privateFolder(folder));
        QFile file(folder + "/old.zip");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // This run finds it refused too and works in a fresh folder of its own.
    const QString usual = base + "/tmp";
    ASSERT_TRUE(QDir().mkpath(usual));
    ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0777), 0);
    Paths::resetForTesting();
    const QString current = Paths::temporary();
    // The fresh folder shares its prefix with the leftovers, so the sweep has to tell this run's
    // folder from those of earlier runs.
    ASSERT_TRUE(current.startsWith(base + "/tmp-"));
    QFile mine(current + "/mine.zip");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    // Not ours to remove: a folder open to others, and a link, under the same kind of name.
    const QString open = base + "/tmp-opened";
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    const QString link = base + "/tmp-linked";
    // The target is itself a leftover that the sweep removes, so the link dangles afterwards. That
    // is why the check below uses isSymLink: exists follows the link and would answer false.
    ASSERT_TRUE(QFile::link(earlierInCache, link));

    ASSERT_TRUE(Paths::claimScratchFolders());
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_FALSE(QFileInfo::exists(earlierInCache));
    EXPECT_TRUE(QFileInfo(current).isDir());
    EXPECT_FALSE(QFileInfo::exists(current + "/mine.zip")); // swept like the usual folder
    EXPECT_TRUE(QFileInfo(open).isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(usual).isDir());
}

TEST(Paths, RefusesARuntimeFolderThatIsNotPrivateOrIsALink) {
    EnvGuard runtimeGuard("XDG_RUNTIME_DIR");
    EnvGuard tmpGuard("TMPDIR");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Without this variable the runtime folder falls back to a name in TMPDIR that ends in the
    // user's number, such as -1000 for user 1000.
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
        const QString chosen = Paths::runtime();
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
    EXPECT_EQ(Paths::runtime(), usual);
    EXPECT_EQ(modeOf(usual) & 0777, 0700);
}

TEST(Paths, TheProgramsFolderIsClosedToOthers) {
    // Nothing redirects this folder: the cases delete and remake the one under the home of the
    // test run, so that home must hold nothing worth keeping.
    const QString folder = Paths::appFolder();
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"missing", [&] { QDir(folder).removeRecursively(); }},
        {"made open by an earlier version", [&] {
             QDir().mkpath(folder + "/Conversations");
             ::chmod(QFile::encodeName(folder).constData(), 0755);
         }},
    };
    // In the first case the call has to create the folder; in the second it finds one with mode
    // 0755 and has to tighten it to 0700.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        EXPECT_TRUE(Paths::makeAppFolderPrivate());
        EXPECT_EQ(modeOf(folder) & 0777, 0700);
    }
    // A link in its place is not followed to tighten someone else's folder.
    QTemporaryDir elsewhere;
    ::chmod(QFile::encodeName(elsewhere.path()).constData(), 0755);
    // The folder must go first, since QFile::link does not replace an existing name.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_FALSE(Paths::makeAppFolderPrivate());
    EXPECT_EQ(modeOf(elsewhere.path()) & 0777, 0755);
    QFile::remove(folder);
}

// Without any private scratch folder, a caller gets an error to show, never a path relative to
// the working directory (where the files would have landed, bulky or secret).
TEST(Paths, NoScratchFolderIsAnErrorNotTheWorkingDirectory) {
    EnvGuard guard("XDG_CACHE_HOME");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // A plain file where the cache path needs a folder: nothing can be created below it, even by
    // the superuser, whom permission bits would not stop.
    QFile blocker(base.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base.filePath("file/cache")));
    Paths::resetForTesting();
    const QString before = QDir::currentPath();
    // With the working directory moved here, a folder made from a relative path would show in the
    // listing below, which counts hidden names too and must hold only the blocker.
    ASSERT_TRUE(QDir::setCurrent(base.path()));

    EXPECT_EQ(Paths::temporary(), QString());
    const auto folder = Paths::temporarySubfolder("Ferrolin-Transfert");
    EXPECT_FALSE(folder.has_value());
    EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"file"});
    // Goes back before the temporary folder is deleted, or the process would be left in a
    // directory that no longer exists.
    QDir::setCurrent(before);
}
