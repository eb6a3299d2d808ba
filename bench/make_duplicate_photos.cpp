// Writes the duplicate finder benchmark's folder of 10,000 photos into FOLDER (see
// duplicates_bench.cpp): 200 distinct 1024 x 768 JPEG pictures, each written 45 times with a
// different tail after its end-of-image marker, into FOLDER/2024, plus 1,000 byte-for-byte copies
// in FOLDER/Copies. A program of its own, so that the benchmark, which times its own start-up
// beside jdupes, does not link Qt GUI to draw them. With --screenshot-hashes, it writes instead
// the difference hashes of COUNT screenshots (white screens with a few coloured boxes) as the
// scan keeps them, one hexadecimal hash a line, for the pair search's benchmark.
//   make_duplicate_photos FOLDER
//   make_duplicate_photos --screenshot-hashes FILE COUNT

#include "../tests/duplicates/DupFixtures.h"
#include "BenchPictures.h"
#include "duplicates/DuplicateScanner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int pictures = 200;
constexpr int variants = 45;
constexpr int copies = 1000;

QByteArray jpegOf(int seed) {
    const QImage image = BenchPictures::scene(seed, QSize(1024, 768), 40, 20, 160);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Nearly uniform pictures are left out of the similar search, as the scan does.
int writeScreenshotHashes(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    for (int seed = 0, written = 0; written < count; ++seed) {
        const std::optional<quint64> hash = DuplicateScanner::dHash(DupFixtures::screenshot(seed));
        if (!hash)
            return 1;
        if (std::popcount(*hash) < 6 || std::popcount(*hash) > 58)
            continue;
        if (file.write(QByteArray::number(*hash, 16) + '\n') <= 0)
            return 1;
        ++written;
    }
    return file.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--screenshot-hashes") == 0)
        return writeScreenshotHashes(QFile::decodeName(argv[2]), std::atoi(argv[3]));
    if (argc != 2)
        return 2;
    const QString folder = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(folder + "/2024") || !QDir().mkpath(folder + "/Copies"))
        return 1;
    int written = 0;
    for (int picture = 0; picture < pictures; ++picture) {
        const QByteArray jpeg = jpegOf(picture);
        for (int variant = 0; variant < variants; ++variant) {
            const QByteArray bytes = jpeg + QByteArray(variant * pictures + picture + 1, char(variant));
            const QString name = QString("IMG_%1.JPG").arg(written, 5, 10, QLatin1Char('0'));
            if (!write(folder + "/2024/" + name, bytes))
                return 1;
            if (written % (pictures * variants / copies) == 0 && !write(folder + "/Copies/" + name, bytes))
                return 1;
            ++written;
        }
    }
    return 0;
}
