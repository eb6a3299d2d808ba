// The print layout's heavy paths, as the print page rebuilds its preview after every change: 36
// photos of 12 megapixels laid out nine to an A4 sheet, 72 of them one or four to a sheet, fitted
// and filled, and text PDFs of 200 and 2,000 pages one page to a sheet, beside a plain qpdf copy
// of the same pages (what the layout of a PDF is measured against). Peak memory: run one
// benchmark under `/usr/bin/time -v` with --benchmark_filter, or, without the photos' making in
// the figure, a layout of photos made beforehand as a step of its own (--sheets, see main). The
// layout of a PDF is also a step of its own (--layout), timed as a whole process beside the qpdf
// program.

#include "print/PrintLayout.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

QTemporaryDir* root = nullptr;

// A camera-like 4000 × 3000 JPEG: a gradient strewn with small squares, so it compresses like
// a photo rather than like a flat picture.
QByteArray photoBytes(int seed) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((seed * 47 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(seed);
    for (int i = 0; i < 20000; ++i)
        painter.fillRect(random.bounded(4000), random.bounded(3000), 30, 30,
                         QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// `count` photos in `folder`, four distinct ones in turn.
QList<PrintItem> writePhotos(const QString& folder, int count) {
    QList<QByteArray> distinct;
    for (int i = 0; i < 4; ++i)
        distinct << photoBytes(i + 1);
    QList<PrintItem> made;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(distinct[i % distinct.size()]) != distinct[i % distinct.size()].size())
            return {};
        made.append({QUuid::createUuid(), path});
    }
    return made;
}

QList<PrintItem> photos(int count) {
    static QList<PrintItem> made;
    if (made.size() != count)
        made = writePhotos(root->path(), count);
    return made;
}

void BM_NineUpLayout(benchmark::State& state) {
    const QList<PrintItem> items = photos(36);
    PrintSettings settings;
    settings.perPage = 9;
    settings.captions = state.range(0) != 0;
    const QString out = QDir(root->path()).filePath("layout.pdf");
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile::remove(out);
        const qint64 sheets = PrintLayout::build(items, settings, out);
        if (sheets != 4)
            state.SkipWithError("wrong number of sheets");
        bytes = QFileInfo(out).size();
    }
    state.counters["pdf_MB"] = double(bytes) / 1e6;
    state.counters["photos_per_s"] = benchmark::Counter(36.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NineUpLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 72 photos, range(0) to a sheet, fitted (range(1) 0) or filled (1).
void BM_PhotoSheets(benchmark::State& state) {
    const QList<PrintItem> items = photos(72);
    PrintSettings settings;
    settings.perPage = state.range(0);
    settings.fill = state.range(1) != 0;
    const qint64 expected = (72 + settings.perPage - 1) / settings.perPage;
    const QString out = QDir(root->path()).filePath("sheets.pdf");
    for (auto _ : state) {
        QFile::remove(out);
        if (PrintLayout::build(items, settings, out) != expected)
            state.SkipWithError("wrong number of sheets");
    }
    state.counters["pdf_MB"] = double(QFileInfo(out).size()) / 1e6;
}
BENCHMARK(BM_PhotoSheets)
    ->ArgNames({"per_sheet", "fill"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A text document like an exported report: A4 pages of lines of text, about 300 bytes a page.
QString textPdf(int pages = 200) {
    static QMap<int, QString> made;
    QString& path = made[pages];
    if (!path.isEmpty())
        return path;
    path = QDir(root->path()).filePath(QStringLiteral("report-%1.pdf").arg(pages));
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(60, 60), QStringLiteral("Rapport, page %1").arg(page + 1));
        for (int line = 0; line < 8; ++line)
            painter.drawText(QPointF(60, 100 + line * 16), QStringLiteral("Ligne %1 de la page %2.").arg(line + 1).arg(page + 1));
    }
    painter.end();
    return path;
}

void BM_PdfPagesOneUp(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QList<PrintItem> items = {{QUuid::createUuid(), textPdf(pages)}};
    const QString out = QDir(root->path()).filePath("pages.pdf");
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile::remove(out);
        if (PrintLayout::build(items, PrintSettings{}, out) != pages)
            state.SkipWithError("wrong number of sheets");
        bytes = QFileInfo(out).size();
    }
    state.counters["source_KB"] = double(QFileInfo(textPdf(pages)).size()) / 1e3;
    state.counters["pdf_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_PdfPagesOneUp)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: qpdf copying the same pages into a new file, as `qpdf --empty --pages in.pdf -- out.pdf`
// does, with its default writer settings.
void BM_QpdfPageCopy(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QByteArray source = QFile::encodeName(textPdf(pages));
    const QByteArray out = QFile::encodeName(QDir(root->path()).filePath("copy.pdf"));
    for (auto _ : state) {
        QPDF in;
        in.processFile(source.constData());
        QPDF copy;
        copy.emptyPDF();
        QPDFPageDocumentHelper target(copy);
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(in).getAllPages())
            target.addPage(page, false);
        QPDFWriter writer(copy, out.constData());
        writer.write();
    }
    state.counters["pdf_MB"] = double(QFileInfo(QFile::decodeName(out)).size()) / 1e6;
}
BENCHMARK(BM_QpdfPageCopy)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // One step as a process of its own, to be timed whole beside
    // `qpdf --empty --pages in.pdf -- out.pdf`:
    //   print_bench --layout in.pdf out.pdf    lays the PDF out one page to an A4 sheet;
    //   print_bench --text-pdf PAGES out.pdf   writes the text document the benchmarks lay out.
    // The layout never replaces a file: remove out.pdf before each run, as in
    //   farm-bench --vs "sh -c 'rm -f q.pdf; qpdf --empty --pages in.pdf -- q.pdf'"
    //       -- sh -c 'rm -f out.pdf; print_bench --layout in.pdf out.pdf'
    // A layout of PDF pages alone draws nothing with Qt, so that step starts no GUI application,
    // which the program has long running when a layout is asked for.
    if (argc == 4 && std::strcmp(argv[1], "--layout") == 0) {
        QCoreApplication app(argc, argv);
        const QList<PrintItem> items = {{QUuid::createUuid(), QFile::decodeName(argv[2])}};
        return PrintLayout::build(items, PrintSettings{}, QFile::decodeName(argv[3])) > 0 ? 0 : 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The photos' layout as a step of its own, for its peak memory alone:
    //   print_bench --make-photos FOLDER N                    writes N photos of 12 megapixels;
    //   print_bench --sheets FOLDER PER_SHEET fit|fill OUT    lays the folder's pictures out (JPEG, HEIC,
    //                                                         PNG); fails when one is not drawn.
    if (argc == 4 && std::strcmp(argv[1], "--make-photos") == 0)
        return writePhotos(QFile::decodeName(argv[2]), std::atoi(argv[3])).isEmpty() ? 1 : 0;
    if (argc == 6 && std::strcmp(argv[1], "--sheets") == 0) {
        QList<PrintItem> items;
        const QDir folder(QFile::decodeName(argv[2]));
        for (const QString& name : folder.entryList({"*.JPG", "*.JPEG", "*.HEIC", "*.PNG"}, QDir::Files, QDir::Name))
            items.append({QUuid::createUuid(), folder.filePath(name)});
        PrintSettings settings;
        settings.perPage = std::atoi(argv[3]);
        settings.fill = std::strcmp(argv[4], "fill") == 0;
        QList<UnreadFiles::File> unread;
        const qint64 sheets = PrintLayout::build(items, settings, QFile::decodeName(argv[5]), {}, &unread);
        std::printf("%lld sheets, %lld pictures not drawn\n", static_cast<long long>(sheets),
                    static_cast<long long>(unread.size()));
        return sheets > 0 && unread.isEmpty() ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--text-pdf") == 0) {
        QTemporaryDir made;
        root = &made;
        return QFile::copy(textPdf(std::atoi(argv[2])), QFile::decodeName(argv[3])) ? 0 : 1;
    }
    QTemporaryDir dir;
    root = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
