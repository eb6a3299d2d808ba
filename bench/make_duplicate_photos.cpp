// Writes the duplicate finder benchmark's folder of 10,000 photos into FOLDER (see
// duplicates_bench.cpp): 200 distinct 1024 x 768 JPEG pictures, each written 45 times with a
// different tail after its end-of-image marker, into FOLDER/2024, plus 1,000 byte-for-byte copies
// in FOLDER/Copies. A program of its own, so that the benchmark, which times its own start-up
// beside jdupes, does not link Qt GUI to draw them.
//   make_duplicate_photos FOLDER

#include "BenchPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>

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

} // namespace

int main(int argc, char** argv) {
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
