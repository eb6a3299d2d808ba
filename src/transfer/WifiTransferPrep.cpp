#include "transfer/WifiTransferPrep.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Zip.h"
#include "transfer/TransferLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace WifiTransferPrep {

QString outputFolder() {
    return Paths::temporarySubfolder(QStringLiteral("Ferrolin-Transfert")).value_or(QString());
}

namespace {

void removeAt(const QString& path) {
    const QFileInfo existing(path);
    if (existing.isDir() && !existing.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

std::expected<QString, QString> zip(const QString& folder, const QString& name) {
    const QFileInfo source(QDir::cleanPath(folder));
    const auto scratch = Paths::temporarySubfolder(QStringLiteral("Ferrolin-Transfert"));
    if (!scratch) // never an archive beside the working directory
        return std::unexpected(scratch.error().text());
    const QString archive =
        QDir(*scratch).filePath(FileNames::fitted(name.isEmpty() ? source.fileName() : name, u".zip"));
    removeAt(archive);
    if (const auto made = Zip::create(source.absoluteFilePath(), archive); !made) {
        removeAt(archive); // a partial archive would be served as if it were whole
        return std::unexpected(made.error().detail());
    }
    return archive;
}

Prepared prepare(const QStringList& picked, const Background::Stop& stop) {
    Prepared result;
    QStringList made;
    // Two picked folders of the same name get two archives ("Docs", "Docs 2"); the same folder
    // picked twice is archived once.
    QHash<QString, std::expected<QString, QString>> archived;
    QSet<QString> names;
    const auto nameFor = [&names](const QString& folder) {
        const QString base = QFileInfo(folder).fileName();
        // Room is kept for ".zip", so that a number is never cut off to make room for it.
        const auto numbered = [&base](int n) {
            return FileNames::fitted(base, n == 1 ? QString() : QStringLiteral(" %1").arg(n),
                                     FileNames::longestName - 4);
        };
        QString name = numbered(1);
        for (int n = 2; names.contains(name); ++n)
            name = numbered(n);
        names.insert(name);
        return name;
    };
    const auto stopped = [&] {
        for (const QString& archive : made)
            QFile::remove(archive); // half a transfer is not prepared: nothing of it stays
        return Prepared{{}, {}, true};
    };
    for (const QString& item : picked) {
        if (!QFileInfo(item).isDir()) {
            result.files.append(ServedFile::pick(item));
            continue;
        }
        if (stop.stopped())
            return stopped();
        const QString folder = QDir::cleanPath(QFileInfo(item).absoluteFilePath());
        auto known = archived.find(folder);
        if (known == archived.end()) {
            known = archived.insert(folder, zip(folder, nameFor(folder)));
            if (*known)
                made.append(**known);
        }
        const auto& archive = *known;
        if (stop.stopped())
            return stopped();
        if (archive) {
            result.files.append(ServedFile::pick(*archive));
        } else {
            qCWarning(lcTransfer) << "Cannot archive a picked folder:" << archive.error();
            result.failed.append({item, archive.error()});
        }
    }
    return result;
}

} // namespace WifiTransferPrep
