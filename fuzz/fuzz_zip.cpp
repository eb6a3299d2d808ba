// Feeds arbitrary bytes as a zip archive to the unpacker, in a private temporary folder, and
// checks that nothing it wrote lies outside the target or is anything but a file or a folder.

#include "platform/Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("input.zip"));
    const QString target = folder.filePath(QStringLiteral("out"));
    QDir(target).removeRecursively();
    if (!QDir().mkpath(target))
        std::abort();
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    (void)Zip::extract(archive, target, {.ratio = 100, .floor = 1 << 20, .maxEntries = 1000});

    // Only the archive and the target may stand in the folder, and only files and folders below it.
    const QStringList top = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (top.size() != 2)
        std::abort();
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            std::abort();
    }
    return 0;
}
