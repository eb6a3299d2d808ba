// Light copies of a 12-megapixel photo and of a 30-second 1080p video for WhatsApp, the target
// with the tightest limits: time per copy and the copy's size.
//
//   build/bench/lighten_bench

#include "lighten/Lightener.h"
#include "platform/ImageIO.h"

#include "../tests/lighten/MovieFixture.h"
#include "../tests/photolibrary/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The directory is made at the first call and shared by the sources and the copies of every
// benchmark here. Being a function's static, it outlives main's locals and is deleted with its
// contents at exit.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A photo-like 4032 × 3024 picture (smooth light with grain) as a JPEG with EXIF and a location.
const QString& photo() {
    // The picture is drawn once, at the first call. The library may enter a benchmark function
    // several times while it looks for an iteration count, and later calls then cost only the
    // return of the path.
    static const QString path = [] {
        QImage image(4032, 3024, QImage::Format_RGB32);
        // A fixed seed gives the same grain on every run, so copy sizes can be compared between
        // runs.
        QRandomGenerator random(42);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grain = static_cast<int>(random.bounded(24));
                // One grain value from 0 to 23 shifts all three channels together. Each ramp
                // reaches 251 at its far end (4031 / 16, 3023 / 12, 7054 / 28), where the grain
                // can wrap it: 251 + 23 becomes 18.
                line[x] = qRgb((x / 16 + grain) % 256, (y / 12 + grain) % 256, ((x + y) / 28 + grain) % 256);
            }
        }
        MediaFixtures::Exif exif;
        exif.dateTimeOriginal = "2024:07:14 10:30:00";
        exif.orientation = 1;
        exif.gps = true;
        const QString file = folder().filePath("IMG_4032.JPG");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        // Leaving the lambda destroys `out`, which flushes and closes the file before a caller can
        // open the path.
        out.write(MediaFixtures::jpeg(image, exif));
        return file;
    }();
    return path;
}

const QString& movie() {
    static const QString path = [] {
        const QString file = folder().filePath("IMG_0030.MOV");
        MovieFixture::Options options;
        options.seconds = 30;
        // ISO 6709 form: signed latitude, signed longitude with three digits of degrees, then a
        // closing slash.
        options.location = "+48.8584+002.2945/";
        MovieFixture::write(file, options);
        return file;
    }();
    return path;
}

// Empties what an earlier entry into the same benchmark left. Each benchmark passes its own name,
// since the whole subfolder is removed.
QString freshOutput(const QString& name) {
    const QString out = folder().filePath(name);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    return out;
}

void BM_PhotoForWhatsApp(benchmark::State& state) {
    // Both calls stay before the loop, so making the source is not timed.
    const QString source = photo();
    const QString out = freshOutput("photos");
    qint64 size = 0;
    for (auto _ : state) {
        const auto copy = Lightener::lightenImage(source, LightenTarget::whatsapp, true, true, out);
        if (!copy) {
            // SkipWithError does not leave the loop by itself, hence the return, which also skips
            // the counters.
            state.SkipWithError("no copy");
            return;
        }
        size = QFileInfo(*copy).size();
        // Removed so that each iteration starts from an empty folder; `size` keeps the last copy's
        // value.
        QFile::remove(*copy);
    }
    state.counters["source_MB"] = QFileInfo(source).size() / 1e6;
    state.counters["copy_MB"] = size / 1e6;
}
BENCHMARK(BM_PhotoForWhatsApp)->Unit(benchmark::kMillisecond);

// The same photo as a HEIC (without a stored thumbnail), lightened into a HEIC and into a JPEG.
const QString& heicPhoto() {
    static const QString path = [] {
        const QString file = folder().filePath("IMG_4032.HEIC");
        // Encodes the decoded JPEG, so both photo benchmarks start from the same picture. A
        // failure here ends the whole program, where a failed copy only skips its benchmark.
        if (!ImageIO::write(QImage(photo()), file, ImageIO::OutputFormat::heic, 100))
            qFatal("The HEIC photo of the benchmark cannot be written");
        return file;
    }();
    return path;
}

void BM_HeicPhotoForWhatsApp(benchmark::State& state) {
    const QString source = heicPhoto();
    const QString out = freshOutput("heic");
    const bool keepHeic = state.range(0) == 1;
    qint64 size = 0;
    for (auto _ : state) {
        // The fourth argument asks for a JPEG: row /0 passes true, row /1 passes false and keeps
        // HEIC.
        const auto copy = Lightener::lightenImage(source, LightenTarget::whatsapp, true, !keepHeic, out);
        if (!copy) {
            state.SkipWithError("no copy");
            return;
        }
        size = QFileInfo(*copy).size();
        QFile::remove(*copy);
    }
    state.SetLabel(keepHeic ? "HEIC copy" : "JPEG copy");
    state.counters["source_MB"] = QFileInfo(source).size() / 1e6;
    state.counters["copy_MB"] = size / 1e6;
}
BENCHMARK(BM_HeicPhotoForWhatsApp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VideoForWhatsApp(benchmark::State& state) {
    const QString source = movie();
    const QString out = freshOutput("videos");
    qint64 size = 0;
    for (auto _ : state) {
        const auto copy = Lightener::lightenVideo(source, LightenTarget::whatsapp, true, out);
        if (!copy) {
            state.SkipWithError("no copy");
            return;
        }
        size = QFileInfo(*copy).size();
        QFile::remove(*copy);
    }
    state.counters["source_MB"] = QFileInfo(source).size() / 1e6;
    state.counters["copy_MB"] = size / 1e6;
}
// One iteration, so the time shown is a single sample, not a mean.
BENCHMARK(BM_VideoForWhatsApp)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin as it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
