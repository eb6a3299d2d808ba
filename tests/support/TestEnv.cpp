/*
 * Answers where tests live and write from Qt and the environment, and finds out folder access by
 * trying it.
 */
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/stat.h>

namespace TestEnv {

QString home() { return QDir::homePath(); }

QString outputFolder() {
    QString folder = qEnvironmentVariable("FERROLIN_TEST_OUTPUT");
    if (folder.isEmpty())
        folder = QDir::temp().filePath("ferrolin-test-output");
    QDir().mkpath(folder);
    return folder;
}

bool readsEveryFolder() {
    QTemporaryDir dir;
    const QByteArray closed = QFile::encodeName(dir.filePath(QStringLiteral("closed")));
    // Mode 0 leaves nobody ordinary access, so opening succeeds just for a program that bypasses
    // modes. A failed setup answers false.
    if (!dir.isValid() || ::mkdir(closed.constData(), 0) != 0)
        return false;
    DIR* opened = ::opendir(closed.constData());
    if (opened)
        ::closedir(opened);
    ::chmod(closed.constData(), 0700); // for the folder's removal
    return opened != nullptr;
}

} // namespace TestEnv
