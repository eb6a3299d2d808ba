// Thumbnails of HEIC photos that carry no stored thumbnail, so the whole picture is decoded and
// scaled: ImageIO::thumbnail of one 12-megapixel photo in the process, beside vipsthumbnail
// (libvips) on the same file as a command (skipped when vipsthumbnail is not installed).
//
// Side by side with vipsthumbnail as two whole commands on the same files:
//   heic_thumbnail_bench --make FOLDER N          writes N 4032 x 3024 HEIC photos without a
//                                                 stored thumbnail
//   heic_thumbnail_bench --thumbs SIZE FILE...    one thumbnail of each file, at most SIZE pixels
//   vipsthumbnail -s SIZE -o /tmp/tn/%s.v FILE... the same with libvips, written in its own
//                                                 uncompressed format
// each timed with /usr/bin/time -v, the one after the other. The pictures made to cost the most
// (make_picture_bombs) are thumbnailed the same way, one process each, for their peak memory.

#include "BenchPictures.h"
#include "WholeProcess.h"
#include "platform/ImageIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

// A photo-like picture: a sky gradient, shapes and fine grain, so that the encoder has detail
// to keep and the decoder work like a camera's photo gives it.
QImage photoOf(int seed) {
    QImage image = BenchPictures::scene(seed, QSize(4032, 3024), 60, 40, 600);
    QRandomGenerator random(static_cast<quint32>(seed) + 7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

bool writePhoto(const QString& path, int seed) {
    return ImageIO::write(photoOf(seed), path, ImageIO::OutputFormat::heic, 85).has_value();
}

QTemporaryDir* root = nullptr;

// One photo, made once.
const QString& heicPhoto() {
    static const QString path = [] {
        const QString file = root->filePath("IMG_0001.HEIC");
        if (!writePhoto(file, 1))
            return QString();
        return file;
    }();
    return path;
}

void BM_HeicThumbnail(benchmark::State& state) {
    if (!ImageIO::canWrite(ImageIO::OutputFormat::heic) || heicPhoto().isEmpty()) {
        state.SkipWithError("libheif has no HEVC encoder here");
        return;
    }
    const int size = int(state.range(0));
    for (auto _ : state) {
        const ImageIO::Picture thumbnail = ImageIO::thumbnail(heicPhoto(), size);
        if (!thumbnail) {
            state.SkipWithError("not decoded");
            return;
        }
        benchmark::DoNotOptimize(thumbnail->constBits());
    }
}
BENCHMARK(BM_HeicThumbnail)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same thumbnail made by vipsthumbnail, start-up included.
void BM_VipsThumbnailCommand(benchmark::State& state) {
    if (!WholeProcess::installed("vipsthumbnail")) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    if (!ImageIO::canWrite(ImageIO::OutputFormat::heic) || heicPhoto().isEmpty()) {
        state.SkipWithError("libheif has no HEVC encoder here");
        return;
    }
    WholeProcess::time(state, {"vipsthumbnail", "-s", std::to_string(state.range(0)), "-o",
                               root->filePath(QStringLiteral("tn_%s.v")).toStdString(), heicPhoto().toStdString()});
}
BENCHMARK(BM_VipsThumbnailCommand)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseManualTime();

int make(const QString& folder, int count) {
    if (!ImageIO::canWrite(ImageIO::OutputFormat::heic)) {
        std::fprintf(stderr, "libheif has no HEVC encoder here\n");
        return 1;
    }
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        if (!writePhoto(QStringLiteral("%1/IMG_%2.HEIC").arg(folder).arg(i, 4, 10, QLatin1Char('0')), i))
            return 1;
    return 0;
}

int thumbnails(int size, const QStringList& files) {
    qint64 pixels = 0;
    for (const QString& file : files)
        if (const ImageIO::Picture thumbnail = ImageIO::thumbnail(file, size))
            pixels += qint64(thumbnail->width()) * thumbnail->height();
    std::printf("%lld pixels\n", static_cast<long long>(pixels));
    return pixels > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == "--make")
        return make(arguments[2], arguments[3].toInt());
    if (arguments.size() >= 4 && arguments[1] == "--thumbs")
        return thumbnails(arguments[2].toInt(), arguments.mid(3));
    QTemporaryDir dir(QDir::temp().filePath("ferrolin-bench-XXXXXX"));
    root = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
