#include "transfer/WifiTransferPrep.h"

#include "platform/Paths.h"
#include "platform/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace WifiTransferPrep {

QString outputFolder() {
    return Paths::temporarySubfolder(QStringLiteral("Ferrolin-Transfert"));
}

std::optional<QString> zip(const QString& folder) {
    const QFileInfo source(QDir::cleanPath(folder));
    const QString archive = QDir(outputFolder()).filePath(source.fileName() + QStringLiteral(".zip"));
    const QFileInfo existing(archive);
    if (existing.isDir() && !existing.isSymLink())
        QDir(archive).removeRecursively();
    else
        QFile::remove(archive);
    if (!Zip::create(source.absoluteFilePath(), archive))
        return std::nullopt;
    return archive;
}

QStringList prepare(const QStringList& picked) {
    QStringList result;
    for (const QString& item : picked) {
        if (!QFileInfo(item).isDir()) {
            result.append(item);
            continue;
        }
        if (const auto archive = zip(item))
            result.append(*archive);
    }
    return result;
}

} // namespace WifiTransferPrep
