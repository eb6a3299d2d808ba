#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Trash {

std::expected<void, QString> moveToTrash(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::unexpected(QStringLiteral("No such file or directory"));
    // Qt sets up the home Trash only inside an existing data folder; without one it moves the
    // file into "files" under the working folder and still reports success.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return std::unexpected(QStringLiteral("No data folder for the Trash"));
    QFile file(path);
    if (!file.moveToTrash())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace Trash
