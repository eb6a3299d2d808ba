// Entry of every test program: a temporary home with its XDG folders, the offscreen platform,
// French as the system language, then the GoogleTest suites.

#include "i18n/Localizer.h"
#include "platform/ModuleLoader.h"
#include "platform/Paths.h"
#include "support/TestDir.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    // than the program, which finds them beside it), or none in the runs without modules.
    ModuleLoader::setFoldersForTesting(
        {qEnvironmentVariable("FERROLIN_TEST_MODULES", QStringLiteral(FERROLIN_BUILD_MODULES))});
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
