#include "support/TestEnv.h"

#include <QDir>

namespace TestEnv {

QString home() { return QDir::homePath(); }

QString outputFolder() {
    QString folder = qEnvironmentVariable("FERROLIN_TEST_OUTPUT");
    if (folder.isEmpty())
        folder = QDir::temp().filePath("ferrolin-test-output");
    QDir().mkpath(folder);
    return folder;
}

} // namespace TestEnv
