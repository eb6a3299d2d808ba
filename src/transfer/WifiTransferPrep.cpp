#include "transfer/WifiTransferPrep.h"

#include "platform/Paths.h"
#include "platform/Zip.h"
#include "transfer/TransferLog.h"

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
    if (const auto made = Zip::create(source.absoluteFilePath(), archive); !made) {
        qCWarning(lcTransfer) << "folder not zipped for the transfer:" << made.error().detail();
        return std::nullopt;
    }
    return archive;
}

Prepared prepareItems(const QStringList& picked) {
    Prepared result;
    for (const QString& item : picked) {
        if (!QFileInfo(item).isDir()) {
            result.items.append(item);
            continue;
        }
        if (const auto archive = zip(item))
            result.items.append(*archive);
        else
            result.failed.append(item);
    }
    return result;
}

QStringList prepare(const QStringList& picked) {
    return prepareItems(picked).items;
}

} // namespace WifiTransferPrep
