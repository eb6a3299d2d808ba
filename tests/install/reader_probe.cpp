// Reads one picture as the installed program does: through a reader process found among the
// modules of FOLDER, with the libraries the dynamic linker finds. Prints the thumbnail's size and
// the executable of the reader that made it; fails when no reader from FOLDER read it.
//   reader_probe FOLDER PICTURE

#include "platform/ImageIO.h"
#include "platform/ModuleLoader.h"
#include "platform/linux/ReaderPool.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: reader_probe FOLDER PICTURE\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    ModuleLoader::setFolders({folder});
    const ImageIO::Picture thumbnail = ImageIO::thumbnail(QFile::decodeName(argv[2]), 64);
    if (!thumbnail) {
        std::fprintf(stderr, "not read: %d\n", int(thumbnail.error()));
        return 1;
    }
    const ReaderPool::Status status = ReaderPool::status();
    for (const pid_t pid : status.readers) {
        const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        std::printf("%dx%d %s%s\n", thumbnail->width(), thumbnail->height(), qPrintable(executable),
                    status.filtered ? "" : " (no filter)");
        if (QFileInfo(executable).absolutePath() == QFileInfo(folder).canonicalFilePath())
            return 0;
    }
    std::fprintf(stderr, "no reader from %s read it\n", qPrintable(folder));
    return 1;
}
