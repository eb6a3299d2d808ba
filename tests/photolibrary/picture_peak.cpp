// Decodes one picture in a process of its own, as a reader process decodes it (the picture
// module's reading, in this process), and tells what the decode was priced at and how far the
// process's resident memory rose above what it held before, at its peak: the test of the prices
// compares the two, as a reader's limits are set from the price.
//   picture_peak WARM FILE SIZE
// decodes WARM first (a small picture of the same format, so that the reader and its libraries
// are loaded), then FILE: its thumbnail of at most SIZE pixels, or the whole picture for SIZE 0.
// Prints "priced risen decoded" in bytes, bytes and 1 or 0 (priced 0 when the header was refused).

#include "platform/ModuleLoader.h"
#include "platform/modules/ImageIOModule.h"
#include "support/ProcStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

using TestSupport::statusBytes;

struct Read {
    qint64 priced = 0;
    bool decoded = false;
};

Read read(ImageIOModule& pictures, const QString& path, int size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    Read result;
    if (const auto planned = pictures.planPicture({fd, path.section(u'.', -1)}, QSize(size, size),
                                                  ImageIO::Fit::inside, size == 0)) {
        result.priced = planned->cost;
        result.decoded = planned->decode(nullptr).has_value();
    }
    ::close(fd);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // The modules this build made, as for the tests.
    ModuleLoader::setFolders(
        {qEnvironmentVariable("FERROLIN_TEST_MODULES", QStringLiteral(FERROLIN_BUILD_MODULES))});
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: picture_peak WARM FILE SIZE\n");
        return 2;
    }
    const int size = arguments[3].toInt();
    const ModuleLoader::Module<ImageIOModule> module(QStringLiteral("image"), Unavailable::Part::pictures);
    const auto pictures = module.get();
    if (!pictures || !read(**pictures, arguments[1], size).decoded)
        return 1;
    // The peak starts again from here (writing 5 to clear_refs resets it).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 1;
    clear.close();
    const qint64 before = statusBytes("VmRSS");
    const Read made = read(**pictures, arguments[2], size);
    const qint64 peak = statusBytes("VmHWM");
    if (before < 0 || peak < 0)
        return 1;
    std::printf("%lld %lld %d\n", static_cast<long long>(made.priced), static_cast<long long>(peak - before),
                made.decoded ? 1 : 0);
    return 0;
}
