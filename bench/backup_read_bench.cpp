// Reading backed-up files: extracting a 1 GiB encrypted file, measured side by side with
// `openssl enc -d -aes-256-cbc -nopad` deciphering the same stored file into the same folder,
// and the thumbnail of a 12-megapixel JPEG at the explorer's size (260) from a plain and from an
// encrypted backup.

#include "BenchHome.h"
#include "backup/IPhoneBackupReader.h"
#include "platform/Crypto.h"

// The synthetic backups of the reader's tests, built into this program.
#include "../tests/backupread/SyntheticBackup.cpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Null until main() points it at the temporary folder of its BenchHome, so the helpers below that
// build paths from it may run only once main() has done so.
QTemporaryDir* root = nullptr;
constexpr qint64 gibibyte = qint64(1) << 30;

// A written backup holding one file, with its open reader and the entry for that file. The stored
// file's path and key are kept too, so that openssl can decipher it without going through the
// reader.
struct Opened {
    PhoneBackup backup;
    std::unique_ptr<IPhoneBackupReader> reader;
    BackupEntry entry;
    QString stored;
    QByteArray key;
};

Opened openWith(const QString& name, bool encrypted, SyntheticBackup::File file) {
    SyntheticBackup synthetic(encrypted);
    synthetic.files.push_back(std::move(file));
    Opened opened;
    opened.backup = synthetic.write(QDir(root->path()).filePath(name));
    opened.key = SyntheticBackup::fileKey(synthetic.files[0]);
    const QString id = synthetic.files[0].id();
    // Stored files lie in subfolders named after the first two characters of their id: an id
    // starting with "ab12" is found at ab/ab12...
    opened.stored = QDir(opened.backup.url).filePath(id.left(2) + "/" + id);
    opened.reader = std::move(*IPhoneBackupReader::open(opened.backup, QString("secret")));
    // The backup was given one file, so the first entry is the one to measure.
    opened.entry = (*opened.reader->loadEntries())[0];
    opened.reader->closeDatabase();
    return opened;
}

// Built on the first call and then shared, so that both extraction benchmarks decipher the same
// stored file. Each calls this before its loop, which keeps the building out of the timings.
Opened& large() {
    static Opened opened = [] {
        QByteArray content(gibibyte, Qt::Uninitialized);
        auto* random = QRandomGenerator::global();
        // Fills the whole buffer, which was left uninitialised: 2^30 bytes are exactly 268,435,456
        // four-byte numbers, with no remainder.
        random->fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        return openWith(
            "large", true,
            SyntheticBackup::File{.path = "Media/DCIM/100APPLE/IMG_0001.MOV", .content = content});
    }();
    return opened;
}

QString output(const char* name) {
    return QDir(root->path()).filePath(name);
}

void BM_ExtractEncrypted1GiB(benchmark::State& state) {
    Opened& opened = large();
    for (auto _ : state) {
        const auto written = opened.reader->extract(opened.entry, output("extracted.mov"));
        if (!written)
            state.SkipWithError("extraction failed");
        // Removing the output is not timed, and it makes the next iteration create its file anew
        // instead of overwriting one.
        state.PauseTiming();
        QFile::remove(output("extracted.mov"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

void BM_OpensslDecrypt1GiB(benchmark::State& state) {
    Opened& opened = large();
    // The key is passed ready-made in hex, so openssl derives nothing from a password. The 32 hex
    // digits of -iv make the 16 bytes of one AES block, and -nopad keeps it from checking or
    // stripping padding.
    const QStringList arguments{"enc",          "-d",
                                "-aes-256-cbc", "-nopad",
                                "-K",           Crypto::hex(opened.key),
                                "-iv",          QString(32, '0'),
                                "-in",          opened.stored,
                                "-out",         output("openssl.mov")};
    for (auto _ : state) {
        QProcess openssl;
        openssl.start("openssl", arguments);
        // Waits without a time limit, as the default of 30 seconds could cut a slow run short. The
        // tool's start-up counts towards its time.
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0)
            state.SkipWithError("openssl failed");
        state.PauseTiming();
        QFile::remove(output("openssl.mov"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

// Alternating runs, so that both meet the same state of the machine.
BENCHMARK(BM_OpensslDecrypt1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractEncrypted1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time matters here: the deciphering happens in a child process, whose processor time would
// not be counted as this one's.
BENCHMARK(BM_OpensslDecrypt1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractEncrypted1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Draws 4000 x 3000 = 12,000,000 pixels. The 3,000 squares of 40 x 40 add up to 4.8 million pixels
// before overlaps, giving the encoder hard edges that a bare gradient lacks. The squares differ
// from run to run, and so may the file size.
QByteArray twelveMegapixelJpeg() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(230, 180, 60));
    painter.fillRect(image.rect(), gradient);
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 3000; ++i)
        painter.fillRect(random->bounded(4000), random->bounded(3000), 40, 40,
                         QColor::fromRgb(random->generate()));
    // Painting must be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

void BM_Thumbnail12MpJpeg(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    static const QByteArray jpeg = twelveMegapixelJpeg();
    // Kept across calls, because the library may call this function several times while it settles
    // on an iteration count. Both backups hold the same JPEG, so their timings differ by the cost
    // of encryption and not by the picture.
    static std::map<bool, Opened> backups;
    if (!backups.contains(encrypted))
        backups.emplace(encrypted,
                        openWith(encrypted ? "photo-encrypted" : "photo-plain", encrypted,
                                 SyntheticBackup::File{.path = "DCIM/IMG_0002.JPG", .content = jpeg}));
    const Opened& opened = backups.at(encrypted);
    for (auto _ : state) {
        const auto thumb = opened.reader->thumbnail(opened.entry, false, 260);
        if (!thumb || thumb->width() != 260)
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(thumb);
    }
    state.counters["jpegMB"] = double(jpeg.size()) / 1e6;
}
BENCHMARK(BM_Thumbnail12MpJpeg)
    ->ArgName("encrypted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    BenchHome home;
    // Must come before the benchmarks run, as they write their backups under this folder. The home
    // is made before the application object, so its environment variables are already set when Qt
    // starts.
    root = &home.root();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
