// Entry of every test program: a temporary home with its XDG folders, the offscreen platform,
// French as the system language, then the GoogleTest suites.

#include "i18n/Localizer.h"
#include "platform/ModuleLoader.h"
#include "platform/Paths.h"
#include "support/TestDir.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Fills `kept` with links to every module of `folder` but `removed`, which must be one of them.
bool withoutModule(const QString& folder, const QString& removed, const QString& kept) {
    const QString removedFile = QStringLiteral("libferrolin-%1.so").arg(removed);
    const QStringList files = QDir(folder).entryList({QStringLiteral("libferrolin-*.so")}, QDir::Files);
    if (!files.contains(removedFile)) {
        fprintf(stderr, "No module %s in %s\n", qPrintable(removedFile), qPrintable(folder));
        return false;
    }
    if (!QDir().mkpath(kept))
        return false;
    // The reader process stays: it loads what the folder holds, like the program.
    for (const QString& file : files + QStringList{QStringLiteral("ferrolin-reader")})
        if (file != removedFile && !QFile::link(QDir(folder).filePath(file), QDir(kept).filePath(file)))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root(QDir::temp().filePath("ferrolin-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QString home = root.filePath("home");
    const QString runtime = root.filePath("runtime");
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // The system data folders stay visible for the shared MIME database, unless a test asks to
    // see a desktop without it.
    qputenv("XDG_DATA_DIRS", qEnvironmentVariableIsSet("FERROLIN_TEST_WITHOUT_MIME_DATABASE")
                                 ? (home + "/.local/share").toUtf8()
                                 : (home + "/.local/share:/usr/local/share:/usr/share").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (home + "/.config").toUtf8());
    // The heavy backends are the modules this build made (the tests sit deeper in the build tree
    // than the program, which finds them beside it), or none in the runs without modules, or all
    // but one in the runs without that one.
    const QString modules =
        qEnvironmentVariable("FERROLIN_TEST_MODULES", QStringLiteral(FERROLIN_BUILD_MODULES));
    if (const QString removed = qEnvironmentVariable("FERROLIN_TEST_WITHOUT_MODULE"); !removed.isEmpty()) {
        const QString kept = root.filePath("modules");
        if (!withoutModule(modules, removed, kept))
            return 2;
        ModuleLoader::setFolders({kept});
    } else {
        ModuleLoader::setFolders({modules});
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Ferrolin");
    QCoreApplication::setApplicationName("Ferrolin");
    Localizer::setPreferredLanguagesForTesting(QStringList{"fr-FR"});

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TestDir::removeTree(root.path());
    return result;
}
