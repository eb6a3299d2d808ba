// The photo library's heavy paths: listing a large Pictures folder with its dates, and the
// thumbnail of a 12-megapixel JPEG and HEIC at the size of a grid cell.

#include "BenchHome.h"
#include "platform/ImageIO.h"
#include "platform/PhotoLibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>

namespace {

// Points into the BenchHome that main holds, which owns the folder and removes it. It is null
// until main sets it, so the helpers below may run only from a benchmark.
QTemporaryDir* root = nullptr;

QByteArray jpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A JPEG carrying an EXIF segment with DateTimeOriginal, as a camera writes it.
QByteArray withExifDate(const QByteArray& jpeg, const char* date) {
    // libexif counts references: the entry's content takes its own at the add, so the unref
    // further down drops only this function's, and the last unref of data frees them all.
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
    entry->tag = EXIF_TAG_DATE_TIME_ORIGINAL;
    entry->format = EXIF_FORMAT_ASCII;
    // An ASCII value counts its closing zero: the 19 characters of "2024:05:01 10:00:00" give a
    // size of 20. The copy takes 19, and calloc has already put the zero in place. The memory must
    // come from the malloc family because libexif frees it with the entry.
    entry->components = entry->size = static_cast<unsigned>(std::strlen(date) + 1);
    entry->data = static_cast<unsigned char*>(std::calloc(1, entry->size));
    std::memcpy(entry->data, date, entry->size - 1);
    exif_entry_unref(entry);
    unsigned char* block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &block, &size);
    QByteArray segment("\xFF\xE1", 2);
    // The segment's length is big-endian, whatever byte order the EXIF block uses, and counts its
    // own two bytes but not the marker: a block of 300 bytes is written as 302, 0x01 0x2E. Two
    // bytes hold at most 65,535, so the block may not pass 65,533.
    segment.append(static_cast<char>((size + 2) >> 8)).append(static_cast<char>((size + 2) & 0xFF));
    segment.append(reinterpret_cast<const char*>(block), static_cast<qsizetype>(size));
    std::free(block);
    exif_data_unref(data);
    // The segment goes between the two-byte start-of-image marker and the rest of the JPEG, whose
    // pixels are not encoded again.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QString pictures() {
    return QDir(root->path()).filePath("home/Pictures");
}

// The benchmark library may call a benchmark several times while it settles on an iteration count,
// so the files are kept for as long as the count stays the same. Another count empties the folder
// first, as leftovers would upset the check on the number of assets.
void makeLibrary(int count) {
    static int made = 0;
    if (made == count)
        return;
    QDir(pictures()).removeRecursively();
    // One tiny picture serves every file, so the cost lies in the number of files and their dates,
    // not in pixels.
    const QByteArray plain = jpegBytes(QImage(64, 48, QImage::Format_RGB32), 80);
    for (int i = 0; i < count; ++i) {
        // A hundred files to a folder: number 250 becomes 002/IMG_00250.JPG.
        const QString folder = QStringLiteral("%1/%2").arg(pictures()).arg(i / 100, 3, 10, QLatin1Char('0'));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        // Days stop at 28 so that each date exists in any month. Number 30 gives 2012:07:03, and
        // the years run from 2010 to 2023.
        const QByteArray date = QStringLiteral("20%1:%2:%3 12:00:00")
                                    .arg(10 + i % 14)
                                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        QFile file(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        // One file in five carries no EXIF date, 4,000 of the 20,000, so the listing meets both
        // cases.
        file.write(i % 5 == 4 ? plain : withExifDate(plain, date.constData()));
    }
    made = count;
}

void BM_FetchAssets(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    makeLibrary(count);
    (void)PhotoLibrary::fetchAssets(); // warm the file-system cache
    for (auto _ : state) {
        const QList<PhotoAsset> assets = PhotoLibrary::fetchAssets();
        if (assets.size() != count)
            state.SkipWithError("wrong number of assets");
        benchmark::DoNotOptimize(assets.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FetchAssets)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file on disk is the cache: the first benchmark that needs it pays for it before its timed
// loop, whichever benchmarks the filter picks.
QString twelveMegapixelJpeg() {
    const QString path = QDir(root->path()).filePath("12mp.jpg");
    if (QFile::exists(path))
        return path;
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(230, 180, 60));
    painter.fillRect(image.rect(), gradient);
    // The global generator is seeded anew in each process, so the benchmarks of one run share a
    // picture that differs from the next run's.
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 3000; ++i)
        painter.fillRect(random->bounded(4000), random->bounded(3000), 40, 40,
                         QColor::fromRgb(random->generate()));
    painter.end();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(withExifDate(jpegBytes(image, 90), "2024:05:01 10:00:00"));
    return path;
}

void BM_Thumbnail12MpJpeg(benchmark::State& state) {
    const QString path = twelveMegapixelJpeg();
    for (auto _ : state) {
        const auto thumb = ImageIO::thumbnail(path, 260);
        if (!thumb || thumb->width() != 260)
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(thumb);
    }
}
BENCHMARK(BM_Thumbnail12MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture as a HEIC without a stored thumbnail, so the whole frame is decoded.
QString twelveMegapixelHeic() {
    const QString path = QDir(root->path()).filePath("12mp.heic");
    // The JPEG is made and decoded only when the HEIC is absent. A failed write ends the whole
    // program, since the benchmark would have nothing to read.
    if (!QFile::exists(path) &&
        !ImageIO::write(QImage(twelveMegapixelJpeg()), path, ImageIO::OutputFormat::heic, 90))
        qFatal("The HEIC picture of the benchmark cannot be written");
    return path;
}

void BM_Thumbnail12MpHeic(benchmark::State& state) {
    const QString path = twelveMegapixelHeic();
    for (auto _ : state) {
        const auto thumb = ImageIO::thumbnail(path, 260);
        if (!thumb || thumb->width() != 260)
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(thumb);
    }
}
BENCHMARK(BM_Thumbnail12MpHeic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decodes the same JPEG without asking for a size, to set beside the thumbnail's time.
void BM_Decode12MpJpeg(benchmark::State& state) {
    const QString path = twelveMegapixelJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageIO::decode(path));
}
BENCHMARK(BM_Decode12MpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    BenchHome home;
    // Must come before the benchmarks run, since every path they build starts from it.
    root = &home.root();
    QDir().mkpath(home.home() + "/Pictures");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
