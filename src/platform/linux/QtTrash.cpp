#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Trash {

std::expected<void, QString> moveToTrash(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::unexpected(QFile(path).errorString().isEmpty() ? QStringLiteral("No such file or directory")
                                                                   : QFile(path).errorString());
    // Qt puts the home Trash in the data folder but will not create that folder; without it, the
    // files would land in "files" and "info" under the working directory instead.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(path);
    if (!file.moveToTrash())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace Trash
