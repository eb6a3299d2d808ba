// Decodes one picture in a process of its own and tells what the decode reserved of the decoding
// budget and how far the process's resident memory rose above what it held before, at its peak:
// the test of the estimates compares the two.
//   picture_peak WARM FILE SIZE
// decodes WARM first (a small picture of the same format, so that the reader and its libraries
// are loaded), then FILE: its thumbnail of at most SIZE pixels, or the whole picture for SIZE 0.
// Prints "reserved risen decoded" in bytes, bytes and 1 or 0.

#include "platform/DecodeBudget.h"
#include "platform/ImageIO.h"
#include "platform/ModuleLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// A line "Name: N kB" of /proc/self/status, in bytes.
qint64 statusBytes(const QByteArray& name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

std::optional<QImage> read(const QString& path, int size) {
    return size > 0 ? ImageIO::thumbnail(path, size) : ImageIO::decode(path);
}

} // namespace

int main(int argc, char** argv) {
    // The modules this build made, as for the tests.
    ModuleLoader::setFoldersForTesting(
        {qEnvironmentVariable("FERROLIN_TEST_MODULES", QStringLiteral(FERROLIN_BUILD_MODULES))});
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: picture_peak WARM FILE SIZE\n");
        return 2;
    }
    const int size = arguments[3].toInt();
    if (!read(arguments[1], size))
        return 1;
    // The peak starts again from here (writing 5 to clear_refs resets it).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 1;
    clear.close();
    const qint64 before = statusBytes("VmRSS");
    DecodeBudget::program().resetStatistics();
    const bool decoded = read(arguments[2], size).has_value();
    const qint64 peak = statusBytes("VmHWM");
    if (before < 0 || peak < 0)
        return 1;
    std::printf("%lld %lld %d\n", static_cast<long long>(DecodeBudget::program().highWater()),
                static_cast<long long>(peak - before), decoded ? 1 : 0);
    return 0;
}
