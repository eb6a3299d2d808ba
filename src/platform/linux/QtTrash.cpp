#include "platform/Trash.h"

#include <QFile>
#include <QFileInfo>

namespace Trash {

std::expected<void, QString> moveToTrash(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::unexpected(QFile(path).errorString().isEmpty() ? QStringLiteral("No such file or directory")
                                                                   : QFile(path).errorString());
    QFile file(path);
    if (!file.moveToTrash())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace Trash
