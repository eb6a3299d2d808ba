/*
 * Covers the laying out of photos and PDF pages on sheets of paper, from paper sizes to the
 * finished PDF. The first tests compare the numbers given by the size and geometry functions. The
 * PrintBuildTest ones make small source files, run build(), then open its result to read the page
 * count, the text or the colour at chosen points. Those points come from geometry() and fitted(),
 * so the build tests rest on the arithmetic tested before them. Coordinates start at the bottom
 * left with y growing upwards, so a rectangle's bottom() is its upper edge on paper.
 */
#include "PrintFixtures.h"

#include "photolibrary/MediaFixtures.h"

#include "i18n/LanguageStore.h"
#include "platform/Background.h"
#include "platform/DecodeBudget.h"
#include "print/PrintLayout.h"
#include "support/PdfFixture.h"
#include "support/Readers.h"
#include "support/TestDir.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>

#include <QTest>

// Has to come before the first qpdf header, which reads it to leave out the old PointerHolder
// type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PrintLayout::SheetGeometry;

// Allows for floating-point rounding only, between values that are equal on paper.
constexpr double eps = 1e-6;

// JPEG compression and rendering shift colours a little, so each channel may be off by up to 39.
// The alpha test keeps a transparent pixel from passing for a dark colour.
bool near(const QColor& color, const QColor& expected) {
    return color.alpha() > 200 && std::abs(color.red() - expected.red()) < 40 &&
           std::abs(color.green() - expected.green()) < 40 && std::abs(color.blue() - expected.blue()) < 40;
}

// An unpainted spot may render as transparent or as white, and both count. The invalid colour
// colorAt() gives on failure is opaque black, so a page that cannot be rendered does not pass for
// a blank one.
bool blank(const QColor& color) { return color.alpha() < 10 || near(color, Qt::white); }

// The expected values are written to a thousandth of a point, hence a wider tolerance than eps.
void expectRect(const QRectF& actual, double x, double y, double w, double h) {
    EXPECT_NEAR(actual.x(), x, 1e-3);
    EXPECT_NEAR(actual.y(), y, 1e-3);
    EXPECT_NEAR(actual.width(), w, 1e-3);
    EXPECT_NEAR(actual.height(), h, 1e-3);
}

QList<PrintItem> itemsOf(const QStringList& paths) {
    QList<PrintItem> items;
    // Each item gets an id of its own, so a path listed twice makes two different items.
    for (const QString& path : paths)
        items.append({QUuid::createUuid(), path});
    return items;
}

TEST(PaperSizeTest, RawValuesTitlesAndSizes) {
    EXPECT_EQ(PaperSizes::all.size(), 7u);
    for (PaperSize paper : PaperSizes::all)
        EXPECT_EQ(PaperSizes::fromRawValue(PaperSizes::rawValue(paper)), paper);
    // The spelling used in titles is not a raw value. An unknown or empty one gives nullopt, not a
    // default paper.
    EXPECT_EQ(PaperSizes::fromRawValue("A4"), std::nullopt);
    EXPECT_EQ(PaperSizes::fromRawValue(""), std::nullopt);
    EXPECT_EQ(PaperSizes::title(PaperSize::a4), QString::fromUtf8("A4 (21 × 29,7 cm)"));
    EXPECT_EQ(PaperSizes::title(PaperSize::p10x15), QString::fromUtf8("Photo 10 × 15 cm"));
    EXPECT_EQ(PaperSizes::points(PaperSize::a4, false), QSizeF(595.28, 841.89));
    // Landscape swaps the two sides of the same paper.
    EXPECT_EQ(PaperSizes::points(PaperSize::a4, true), QSizeF(841.89, 595.28));
    EXPECT_EQ(PaperSizes::points(PaperSize::letter, false), QSizeF(612, 792));
    // 288 × 432 points are exactly 4 × 6 inches; 10 cm would be about 283.5 points.
    EXPECT_EQ(PaperSizes::points(PaperSize::p10x15, false), QSizeF(288, 432));

    EXPECT_EQ(PageOrientations::fromRawValue("auto"), PageOrientation::automatic);
    EXPECT_EQ(PageOrientations::fromRawValue("Portrait"), std::nullopt);
    EXPECT_EQ(PageOrientations::rawValue(PageOrientation::landscape), "landscape");
    EXPECT_EQ(PageOrientations::title(PageOrientation::automatic), "Automatique");

    // The language belongs to the whole process and titles follow it at once. It is set back to
    // automatic below so that later tests find the texts they expect.
    LanguageStore::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(PaperSizes::title(PaperSize::a5), QString::fromUtf8("A5 (14.8 × 21 cm)"));
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

TEST(PaperSizeTest, SettingsAndItemsCompareAllFields) {
    PrintSettings a;
    PrintSettings b;
    EXPECT_EQ(a, b);
    b.captions = true;
    EXPECT_NE(a, b);
    // The same file under two ids is two items: equality looks at the id as well as the path.
    const PrintItem one{QUuid::createUuid(), "/x.jpg"};
    const PrintItem other{QUuid::createUuid(), "/x.jpg"};
    EXPECT_NE(one, other);
    EXPECT_EQ(one, (PrintItem{one.id, "/x.jpg"}));
}

TEST(PrintLayoutTest, GridTableGivesColumnsAndRows) {
    struct Case {
        qint64 perPage;
        int portraitColumns, portraitRows, landscapeColumns, landscapeRows;
    };
    // Only 1, 2, 4, 6, 9 and 12 have a grid here; the other counts, zero and negative ones
    // included, fall back to a single cell. Turning the sheet swaps columns and rows: 6 is 2 × 3
    // upright and 3 × 2 in landscape.
    const Case cases[] = {{1, 1, 1, 1, 1}, {2, 1, 2, 2, 1}, {3, 1, 1, 1, 1}, {4, 2, 2, 2, 2},  {5, 1, 1, 1, 1},
                          {6, 2, 3, 3, 2}, {9, 3, 3, 3, 3}, {12, 3, 4, 4, 3}, {0, 1, 1, 1, 1}, {-4, 1, 1, 1, 1},
                          {13, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        PrintSettings settings;
        settings.perPage = c.perPage;
        const SheetGeometry portrait = PrintLayout::geometry(settings, false);
        const SheetGeometry landscape = PrintLayout::geometry(settings, true);
        EXPECT_EQ(portrait.columns, c.portraitColumns) << c.perPage;
        EXPECT_EQ(portrait.rows, c.portraitRows) << c.perPage;
        EXPECT_EQ(landscape.columns, c.landscapeColumns) << c.perPage;
        EXPECT_EQ(landscape.rows, c.landscapeRows) << c.perPage;
    }
}

TEST(PrintLayoutTest, MarginsAndGaps) {
    // Margins are levels, not points: 0, 1 and 2 stand for 0, 18 and 40 points, and a level
    // outside that range takes the nearest one.
    EXPECT_EQ(PrintLayout::marginWidth(-1), 0);
    EXPECT_EQ(PrintLayout::marginWidth(0), 0);
    EXPECT_EQ(PrintLayout::marginWidth(1), 18);
    EXPECT_EQ(PrintLayout::marginWidth(2), 40);
    EXPECT_EQ(PrintLayout::marginWidth(5), 40);

    struct Case {
        qint64 perPage, margin;
        double gap;
    };
    // The gap depends on the number of cells alone: none for a single cell, 10 points otherwise,
    // even without margins or with a margin level out of range.
    const Case cases[] = {{1, 2, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 10}, {4, 2, 10}, {9, -1, 10}, {6, 7, 10}};
    for (const Case& c : cases) {
        PrintSettings settings;
        settings.perPage = c.perPage;
        settings.margin = c.margin;
        EXPECT_EQ(PrintLayout::geometry(settings, false).gap, c.gap) << c.perPage << " " << c.margin;
    }
}

TEST(PrintLayoutTest, WorkedExamples) {
    PrintSettings settings; // A4, one per sheet, small margins
    SheetGeometry g = PrintLayout::geometry(settings, false);
    // A4 less 18 points on each side: 595.28 − 36 = 559.28 wide and 841.89 − 36 = 805.89 high.
    expectRect(g.cellRect(0), 18, 18, 559.28, 805.89);
    const QRectF fit = PrintLayout::fitted({4, 3}, g.pictureRect(0), false);
    // The width limits a 4:3 picture: 559.28 × 3 / 4 = 419.46 high. The height left over is shared
    // equally, so it starts at 18 + (805.89 − 419.46) / 2 = 211.215.
    expectRect(fit, 18, 211.215, 559.28, 419.46);
    // The longer side at 300 pixels per inch: 559.28 × 300 / 72 is about 2330.
    EXPECT_EQ(PrintLayout::thumbnailSize(fit.size()), 2330);
    // Filling goes by the height instead: 805.89 × 4 / 3 is about 1074.5 wide, which overflows the
    // cell equally on both sides. At 300 pixels per inch that would be some 4477 pixels, so the
    // limit of 4000 applies.
    const QRectF cover = PrintLayout::fitted({4, 3}, g.pictureRect(0), true);
    EXPECT_NEAR(cover.height(), 805.89, eps);
    EXPECT_NEAR(cover.width(), 805.89 * 4 / 3, 1e-3);
    EXPECT_NEAR(cover.center().x(), g.cellRect(0).center().x(), eps);
    EXPECT_EQ(PrintLayout::thumbnailSize(cover.size()), 4000);

    settings.perPage = 4;
    settings.captions = true;
    g = PrintLayout::geometry(settings, false);
    EXPECT_EQ(g.gap, 10);
    // Two columns share 559.28 − 10, so 274.64 each, and two rows share 805.89 − 10, so 397.945
    // each. Cell 0 is in the upper row, hence y = 18 + 397.945 + 10 = 425.945.
    expectRect(g.cellRect(0), 18, 425.945, 274.64, 397.945);
    expectRect(g.cellRect(1), 302.64, 425.945, 274.64, 397.945);
    expectRect(g.cellRect(2), 18, 18, 274.64, 397.945);
    expectRect(g.cellRect(3), 302.64, 18, 274.64, 397.945);
    // The caption band takes the lowest 14 points of the cell, so the picture area starts at 18 +
    // 14 = 32 and is 397.945 − 14 = 383.945 high.
    expectRect(g.pictureRect(3), 302.64, 32, 274.64, 383.945);
    expectRect(g.bandRect(3), 302.64, 18, 274.64, 14);
}

// Every sheet on every paper in both orientations: the cells tile the sheet inside its margins,
// row by row from the top left, with the gap between neighbours and none overlapping.
TEST(PrintLayoutTest, CellsTileEverySheet) {
    for (PaperSize paper : PaperSizes::all) {
        for (qint64 perPage : {1, 2, 4, 6, 9, 12}) {
            for (bool landscape : {false, true}) {
                for (qint64 margin : {0, 1, 2}) {
                    // geometry() goes by its second argument, so settings that leave the
                    // orientation automatic serve for both.
                    PrintSettings settings{paper, PageOrientation::automatic, perPage, false, margin, margin == 2};
                    const SheetGeometry g = PrintLayout::geometry(settings, landscape);
                    const QString what = QStringLiteral("%1 %2 %3 %4")
                                             .arg(PaperSizes::rawValue(paper))
                                             .arg(perPage)
                                             .arg(landscape)
                                             .arg(margin);
                    SCOPED_TRACE(what.toStdString());
                    EXPECT_EQ(g.sheet, PaperSizes::points(paper, landscape));
                    EXPECT_EQ(g.cellsPerSheet(), perPage);
                    const double m = PrintLayout::marginWidth(margin);
                    // The area the cells have to fill, worked out here from the sheet and the
                    // margin alone.
                    const QRectF inside(m, m, g.sheet.width() - 2 * m, g.sheet.height() - 2 * m);
                    QRectF united;
                    for (int k = 0; k < g.cellsPerSheet(); ++k) {
                        const QRectF cell = g.cellRect(k);
                        // A null rectangle united with a cell gives that cell, so the union starts
                        // at cell 0 and not at the origin.
                        united = united.united(cell);
                        EXPECT_NEAR(cell.width(), g.cell.width(), eps);
                        // The first cell of a row has no neighbour on its left; the others are
                        // compared with the cell before them.
                        if (k % g.columns > 0) {
                            EXPECT_NEAR(cell.left() - g.cellRect(k - 1).right(), g.gap, eps);
                        }
                        if (k >= g.columns) { // the row above has the larger y
                            // top() is a rectangle's smaller y, so here it is the lower edge of
                            // the cell above, and bottom() is the upper edge of this one.
                            EXPECT_NEAR(g.cellRect(k - g.columns).top() - cell.bottom(), g.gap, eps);
                        }
                        // The picture area and the caption band share out the cell's height with
                        // nothing left over.
                        EXPECT_NEAR(g.pictureRect(k).height() + g.bandRect(k).height(), cell.height(), eps);
                    }
                    // With the gaps checked above, a union equal to the inner area shows that the
                    // cells neither spill into the margins nor leave a strip unused.
                    EXPECT_NEAR(united.left(), inside.left(), eps);
                    EXPECT_NEAR(united.right(), inside.right(), 1e-6);
                    EXPECT_NEAR(united.top(), inside.top(), 1e-6);
                    EXPECT_NEAR(united.bottom(), inside.bottom(), 1e-6);
                    // The first cell is at the top left (PDF y grows upwards).
                    EXPECT_NEAR(g.cellRect(0).bottom(), inside.bottom(), 1e-6);
                    EXPECT_NEAR(g.cellRect(0).left(), inside.left(), eps);
                }
            }
        }
    }
}

TEST(PrintLayoutTest, FittedPicturesKeepTheirAspect) {
    const QRectF area(10, 20, 200, 100);
    for (QSizeF natural : {QSizeF(400, 300), QSizeF(300, 400), QSizeF(1000, 10), QSizeF(50, 50)}) {
        for (bool fill : {false, true}) {
            // For 400 × 300 in the 200 × 100 area, fitting gives about 133.3 × 100 and filling
            // gives 200 × 150.
            const QRectF d = PrintLayout::fitted(natural, area, fill);
            EXPECT_NEAR(d.width() / d.height(), natural.width() / natural.height(), 1e-9);
            EXPECT_NEAR(d.center().x(), area.center().x(), eps);
            EXPECT_NEAR(d.center().y(), area.center().y(), eps);
            // Filling must cover the area and fitting must stay within it. The area is shrunk or
            // grown by a thousandth so that rounding on a shared edge does not decide the result.
            const QRectF inner = fill ? area.adjusted(0.001, 0.001, -0.001, -0.001) : d;
            const QRectF outer = fill ? d : area.adjusted(-0.001, -0.001, 0.001, 0.001);
            EXPECT_TRUE(outer.contains(inner));
        }
    }
}

TEST(PrintLayoutTest, ThumbnailSizes) {
    // 150 × 300 / 72 = 625, from the longer side. The next two meet the limits: about 42 is raised
    // to 400, and about 4167 is lowered to 4000.
    EXPECT_EQ(PrintLayout::thumbnailSize({100, 150}), 625);
    EXPECT_EQ(PrintLayout::thumbnailSize({10, 10}), 400);
    EXPECT_EQ(PrintLayout::thumbnailSize({1000, 20}), 4000);
}

TEST(PrintLayoutTest, OrientationFromTheFirstCell) {
    EXPECT_TRUE(PrintLayout::isLandscape(PageOrientation::automatic, QSizeF(4, 3)));
    // Automatic turns the sheet only for a first cell strictly wider than high. A square one, or
    // one whose size is unknown, leaves it upright, while an explicit choice ignores the cell
    // altogether.
    EXPECT_FALSE(PrintLayout::isLandscape(PageOrientation::automatic, QSizeF(3, 3)));
    EXPECT_FALSE(PrintLayout::isLandscape(PageOrientation::automatic, std::nullopt));
    EXPECT_FALSE(PrintLayout::isLandscape(PageOrientation::portrait, QSizeF(4, 3)));
    EXPECT_TRUE(PrintLayout::isLandscape(PageOrientation::landscape, QSizeF(3, 4)));
}

// Each test gets a new folder, so the default output name is free at its start. That matters
// because build() refuses a path that already exists; a test that builds twice needs two names.
class PrintBuildTest : public ::testing::Test {
protected:
    QString out(const QString& name = "layout.pdf") { return m_dir.filePath(name); }
    TestDir m_dir;
};

TEST_F(PrintBuildTest, CellsAndNaturalSizes) {
    // Stored 400 × 300, but orientation 6 means a quarter turn, so its natural size is 300 × 400.
    const QString turned = PrintFixtures::jpeg(m_dir.filePath("turned.jpg"), {400, 300}, Qt::red, 6);
    const QString rotated = PrintFixtures::rotatedPdf(m_dir.filePath("rotated.pdf"), 90);
    // The upper-case extension checks that PDFs are recognised whatever the case of their name.
    const QString upright = PrintFixtures::rotatedPdf(m_dir.filePath("upright.PDF"), 0);
    const QString three = PrintFixtures::pdf(m_dir.filePath("three.pdf"), {Qt::red, Qt::green, Qt::blue});
    // Opening for writing is enough to create an empty file; the temporary QFile closes it at the
    // end of the statement.
    QFile(m_dir.filePath("broken.pdf")).open(QIODevice::WriteOnly);
    QFile(m_dir.filePath("notes.txt")).open(QIODevice::WriteOnly);

    const auto cells = PrintLayout::cells(itemsOf({turned, m_dir.filePath("broken.pdf"), rotated, upright, three,
                                                   m_dir.filePath("notes.txt"), m_dir.filePath("missing.jpg")}));
    // Three single cells (turned, rotated, upright), three pages of one PDF, and one each for the
    // text file and the missing picture. The broken PDF has no page and so no cell.
    ASSERT_EQ(cells.size(), 8);
    EXPECT_EQ(PrintLayout::natural(cells[0]), QSizeF(300, 400));
    // A page of 612 × 792 turned by 90 degrees is 792 × 612 as seen.
    EXPECT_EQ(PrintLayout::natural(cells[1]), QSizeF(792, 612));
    EXPECT_EQ(PrintLayout::natural(cells[2]), QSizeF(612, 792));
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(cells[3 + page].kind, PrintLayout::Cell::Kind::pdfPage);
        EXPECT_EQ(cells[3 + page].page, page);
        EXPECT_EQ(cells[3 + page].caption(), "three.pdf");
    }
    EXPECT_EQ(cells[6].kind, PrintLayout::Cell::Kind::image); // any other extension is a picture
    // A file without a readable size keeps its cell, so the items after it do not move up.
    EXPECT_EQ(PrintLayout::natural(cells[6]), std::nullopt);
    EXPECT_EQ(PrintLayout::natural(cells[7]), std::nullopt);
}

TEST_F(PrintBuildTest, NothingToLayOutWritesNoFile) {
    QFile(m_dir.filePath("broken.pdf")).open(QIODevice::WriteOnly);
    // build() returns the number of sheets written, and 0 also stands for a failure.
    EXPECT_EQ(PrintLayout::build({}, {}, out()), 0);
    EXPECT_EQ(PrintLayout::build(itemsOf({m_dir.filePath("broken.pdf")}), {}, out()), 0);
    EXPECT_FALSE(QFile::exists(out()));

    const QString photo = PrintFixtures::jpeg(m_dir.filePath("a.jpg"), {40, 30}, Qt::red);
    // The missing folder is not created: the build fails and returns 0.
    EXPECT_EQ(PrintLayout::build(itemsOf({photo}), {}, m_dir.filePath("no/such/folder/layout.pdf")), 0);
    // An existing file is never written over.
    QFile existing(out());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    EXPECT_EQ(PrintLayout::build(itemsOf({photo}), {}, out()), 0);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep");
}

// A stop request, set before the build or while it reads the pictures, ends it with no file.
TEST_F(PrintBuildTest, StopEndsTheBuildWithoutAFile) {
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << PrintFixtures::jpeg(m_dir.filePath(QStringLiteral("p%1.jpg").arg(i)), {40, 30}, Qt::red);
    // The request is already set when build() is called, so nothing may be written at all.
    Background::Stop before;
    before.request();
    EXPECT_EQ(PrintLayout::build(itemsOf(paths), {}, out(), before), 0);
    EXPECT_FALSE(QFile::exists(out()));

    // The second picture keeps its reader at work for seconds (40,000 scans, each walking the
    // picture), so the stop is set while the build is surely under way: the reader is ended.
    paths.insert(1, m_dir.createFile("scans.jpg", MediaFixtures::emptyScansJpeg({2048, 2048}, 40'000)));
    // Empty until the job stores a result, so a job that never reached the end of build() cannot
    // pass for one that returned 0.
    std::optional<qint64> sheets;
    Background::Job job = Background::start(
        [&, items = itemsOf(paths)](const Background::Stop& stop) { sheets = PrintLayout::build(items, {}, out(), stop); });
    // Cancelling before a reader has started would only repeat the case above, so the test waits
    // until one is at work.
    ASSERT_TRUE(QTest::qWaitFor(TestSupport::readerAtWork, 20000));
    job.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 20000));
    // The job writes to sheets through a reference, so the value is read only after wait() has
    // returned.
    job.wait();
    EXPECT_EQ(sheets, 0);
    EXPECT_FALSE(QFile::exists(out()));
}

// A three-page PDF followed by a photo, four to a sheet: one exact A4 sheet with the pages in
// the top left, top right and bottom left cells and the photo bottom right.
TEST_F(PrintBuildTest, PdfPagesAndPhotoShareASheet) {
    const QString three = PrintFixtures::pdf(m_dir.filePath("three.pdf"), {Qt::red, Qt::green, Qt::blue});
    const QString photo = PrintFixtures::jpeg(m_dir.filePath("photo.jpg"), {300, 400}, Qt::yellow);
    PrintSettings settings;
    settings.perPage = 4;
    ASSERT_EQ(PrintLayout::build(itemsOf({three, photo}), settings, out()), 1);

    QPdfDocument document;
    ASSERT_EQ(document.load(out()), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 1);
    const QSizeF size = document.pagePointSize(0);
    EXPECT_NEAR(size.width(), 595.28, 0.005);
    EXPECT_NEAR(size.height(), 841.89, 0.005);
    // The creator and nothing else: no producer line, no empty title.
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Creator).toString(), "Ferrolin");
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Producer).toString(), "");

    // The first cell is an upright 595 × 842 page, so the automatic orientation is portrait and
    // the geometry is asked for with false.
    const SheetGeometry g = PrintLayout::geometry(settings, false);
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(near(PrintFixtures::colorAt(out(), 0, g.cellRect(k).center()), expected[k]))
            << k << " " << PrintFixtures::colorAt(out(), 0, g.cellRect(k).center()).name().toStdString();
    // Margins and gaps stay empty.
    EXPECT_TRUE(blank(PrintFixtures::colorAt(out(), 0, {9, 400})));
    // The middle of the gap between the columns: 18 + 274.64 + 5 = 297.64. The point before it
    // lies in the left margin, halfway across its 18 points.
    EXPECT_TRUE(blank(PrintFixtures::colorAt(out(), 0, {297.64, 600})));
}

TEST_F(PrintBuildTest, FivePhotosFourToASheet) {
    QStringList photos;
    // Only the fifth photo is blue, so blue in the first cell of the second sheet shows that the
    // order was kept across sheets.
    for (int i = 0; i < 5; ++i)
        photos << PrintFixtures::jpeg(m_dir.filePath(QString("p%1.jpg").arg(i)), {300, 400}, i == 4 ? Qt::blue : Qt::red);
    PrintSettings settings;
    settings.perPage = 4;
    ASSERT_EQ(PrintLayout::build(itemsOf(photos), settings, out()), 2);
    QPdfDocument document;
    ASSERT_EQ(document.load(out()), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), 2);
    // A sheet that is only partly filled keeps the full paper size.
    EXPECT_EQ(document.pagePointSize(1), document.pagePointSize(0));
    const SheetGeometry g = PrintLayout::geometry(settings, false);
    EXPECT_TRUE(near(PrintFixtures::colorAt(out(), 1, g.cellRect(0).center()), Qt::blue));
    // The cells left over on the last sheet stay empty; no photo is repeated to fill them.
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(blank(PrintFixtures::colorAt(out(), 1, g.cellRect(k).center()))) << k;
}

TEST_F(PrintBuildTest, AutomaticOrientationFollowsTheFirstCell) {
    struct Case {
        QString first;
        QSizeF sheet;
    };
    // A wide first picture turns the sheet. The same picture with orientation 6 is seen upright
    // and does not; a square or unreadable one leaves portrait; a PDF page counts with its
    // rotation.
    const Case cases[] = {
        {PrintFixtures::jpeg(m_dir.filePath("wide.jpg"), {400, 300}, Qt::red), {841.89, 595.28}},
        {PrintFixtures::jpeg(m_dir.filePath("turned.jpg"), {400, 300}, Qt::red, 6), {595.28, 841.89}},
        {PrintFixtures::jpeg(m_dir.filePath("square.jpg"), {300, 300}, Qt::red), {595.28, 841.89}},
        {PrintFixtures::rotatedPdf(m_dir.filePath("rotated.pdf"), 90), {841.89, 595.28}},
        {m_dir.filePath("unreadable.jpg"), {595.28, 841.89}},
    };
    // On its own this one would ask for portrait. A second sheet that is still landscape shows
    // that the first cell decides for the whole layout.
    const QString tall = PrintFixtures::jpeg(m_dir.filePath("tall.jpg"), {300, 400}, Qt::blue);
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, since build() does not write over an earlier layout.
        const QString path = out(QString("auto%1.pdf").arg(n++));
        ASSERT_EQ(PrintLayout::build(itemsOf({c.first, tall}), {}, path), 2) << c.first.toStdString();
        QPdfDocument document;
        ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
        for (int page = 0; page < 2; ++page) {
            EXPECT_NEAR(document.pagePointSize(page).width(), c.sheet.width(), 0.005) << c.first.toStdString();
            EXPECT_NEAR(document.pagePointSize(page).height(), c.sheet.height(), 0.005) << c.first.toStdString();
        }
    }
}

// A photo turned by its EXIF orientation is drawn upright: its top-left quarter (red) ends up at
// the top right once turned a quarter clockwise.
TEST_F(PrintBuildTest, PhotosAreDrawnUpright) {
    const QString path = m_dir.filePath("turned.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    MediaFixtures::Exif exif;
    exif.orientation = 6;
    file.write(MediaFixtures::jpeg(MediaFixtures::cornerImage(400, 300), exif));
    file.close();
    PrintSettings settings;
    // Without a margin the picture area is the whole sheet, as the rectangle given to fitted()
    // below assumes.
    settings.margin = 0;
    ASSERT_EQ(PrintLayout::build(itemsOf({path}), settings, out()), 1);
    const QRectF d = PrintLayout::fitted({300, 400}, {0, 0, 595.28, 841.89}, false);
    // The middle of the upper right quarter as seen on paper: bottom() is the larger y, which is
    // the upper edge in PDF coordinates.
    EXPECT_TRUE(near(PrintFixtures::colorAt(out(), 0, {d.right() - d.width() / 4, d.bottom() - d.height() / 4}),
                     Qt::red));
    // The stored bottom-left quarter comes to the top left. Checking a second corner tells a
    // quarter turn from a mirrored picture, which could also put red at the top right.
    EXPECT_TRUE(near(PrintFixtures::colorAt(out(), 0, {d.left() + d.width() / 4, d.bottom() - d.height() / 4}),
                     Qt::blue));
}

TEST_F(PrintBuildTest, FillCoversTheCellAndIsClipped) {
    const QString wide = PrintFixtures::jpeg(m_dir.filePath("wide.jpg"), {400, 300}, Qt::red);
    PrintSettings settings;
    settings.orientation = PageOrientation::landscape; // two tall cells side by side
    settings.perPage = 2;
    const SheetGeometry g = PrintLayout::geometry(settings, true);
    const QRectF cell = g.cellRect(0);
    // Three points below the cell's upper edge. The cell is 397.945 × 559.28, so a fitted 4:3
    // picture is about 298.5 high and leaves some 130 points empty above it, while a filling one
    // reaches this point.
    const QPointF nearTop(cell.center().x(), cell.bottom() - 3);

    ASSERT_EQ(PrintLayout::build(itemsOf({wide}), settings, out("fit.pdf")), 1);
    settings.fill = true;
    ASSERT_EQ(PrintLayout::build(itemsOf({wide}), settings, out("fill.pdf")), 1);
    EXPECT_TRUE(blank(PrintFixtures::colorAt(out("fit.pdf"), 0, nearTop)));
    EXPECT_TRUE(near(PrintFixtures::colorAt(out("fit.pdf"), 0, cell.center()), Qt::red));
    EXPECT_TRUE(near(PrintFixtures::colorAt(out("fill.pdf"), 0, nearTop), Qt::red));
    // Cut at the cell's edges: the margin on its left and the gap on its right stay empty.
    EXPECT_TRUE(blank(PrintFixtures::colorAt(out("fill.pdf"), 0, {cell.left() - 4, cell.center().y()})));
    // Filling makes the picture about 745.7 wide in a cell of 397.945. Without clipping, the
    // excess of some 174 points on each side would cover the gap sampled here.
    EXPECT_TRUE(blank(PrintFixtures::colorAt(out("fill.pdf"), 0, {cell.right() + 5, cell.center().y()})));
}

TEST_F(PrintBuildTest, CaptionsNameEveryCellAndShortenLongNames) {
    const QString photo = PrintFixtures::jpeg(m_dir.filePath("beach.jpg"), {400, 300}, Qt::red);
    // No file of this name is made: its cell shows a caption without a picture, which is all the
    // shortening needs.
    const QString longName = QString("a-very-long-file-name-that-will-never-fit-under-a-small-cell-%1-end.jpg")
                                 .arg(QString(40, QChar('x')));
    PrintSettings settings;
    settings.perPage = 9;
    settings.captions = true;
    QList<UnreadFiles::File> unread;
    ASSERT_EQ(PrintLayout::build(itemsOf({photo, m_dir.filePath("unreadable.jpg"), m_dir.filePath(longName)}),
                                 settings, out(), {}, &unread),
              1);
    // Both missing files are reported in the order of the items, by file name without the folder,
    // and the name is whole here even where its caption is cut.
    ASSERT_EQ(unread.size(), 2);
    EXPECT_EQ(unread[0].name, QStringLiteral("unreadable.jpg"));
    EXPECT_EQ(unread[1].name, longName);
    QPdfDocument document;
    ASSERT_EQ(document.load(out()), QPdfDocument::Error::None);
    const QString text = document.getAllText(0).text();
    EXPECT_TRUE(text.contains("beach.jpg")) << text.toStdString();
    EXPECT_TRUE(text.contains("unreadable.jpg")) << text.toStdString();
    EXPECT_FALSE(text.contains(longName));
    // The ellipsis replaces the middle of the name: the two checks after this one find its
    // beginning and its end, extension included.
    EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
    EXPECT_TRUE(text.contains("a-very")) << text.toStdString();
    EXPECT_TRUE(text.contains("end.jpg")) << text.toStdString();

}

// A file that cannot be read is named in its cell, captions or not, and to the caller, with why
// when its reader was stopped (a progressive JPEG of 40,000 scans, each walking the picture,
// takes more time than its reader is given); a PDF that gives no page too.
TEST_F(PrintBuildTest, UnreadFilesAreNamedWhereTheyWouldBe) {
    const QString photo = PrintFixtures::jpeg(m_dir.filePath("beach.jpg"), {400, 300}, Qt::red);
    // Begins with the marker bytes of a JPEG but holds no picture, so the failure comes from
    // reading the content and not from the name.
    const QString damaged = m_dir.createFile("damaged.jpg", QByteArray("\xFF\xD8\xFF\xE0 not a picture"));
    const QString broken = m_dir.createFile("broken.pdf", "%PDF-1.4 nothing");
    const QString scans = m_dir.createFile("scans.jpg", MediaFixtures::emptyScansJpeg({2048, 2048}, 40'000));
    PrintSettings settings;
    settings.perPage = 6;
    QList<UnreadFiles::File> unread;
    ASSERT_EQ(PrintLayout::build(itemsOf({photo, damaged, broken, m_dir.filePath("gone.heic"), scans}),
                                 settings, out(), {}, &unread),
              1);
    // The list follows the order of the items and includes the PDF, although a PDF without pages
    // has no cell of its own. Only the file whose reader was stopped carries a reason.
    EXPECT_EQ(unread,
              (QList<UnreadFiles::File>{
                  {"damaged.jpg"}, {"broken.pdf"}, {"gone.heic"}, {"scans.jpg", ReadFailure::tooLong}}));
    QPdfDocument document;
    ASSERT_EQ(document.load(out()), QPdfDocument::Error::None);
    // Without captions, only what stands in for a picture names a file.
    const QString text = document.getAllText(0).text().simplified();
    EXPECT_TRUE(text.contains("damaged.jpg")) << text.toStdString();
    EXPECT_TRUE(text.contains("gone.heic")) << text.toStdString();
    // The reason follows the name in the language of the program. The text was simplified first,
    // so a caption broken over several lines still matches.
    EXPECT_TRUE(text.contains("scans.jpg (demande trop de temps pour être lu)")) << text.toStdString();
    EXPECT_FALSE(text.contains("beach.jpg")) << text.toStdString();
}

// Pictures whose decode at the size they print at takes more than the whole decoding budget are
// drawn all the same, each read alone: a progressive JPEG and a tiled HEIC, with a stand-in budget
// of 2 MB that both pass as a 48 megapixel photo passes the program's.
TEST_F(PrintBuildTest, PicturesLargerThanTheBudgetAreDrawn) {
    QImage green(1600, 1200, QImage::Format_RGB32);
    green.fill(Qt::green);
    QImageWriter writer(m_dir.filePath("progressive.jpg"), "jpeg");
    // A progressive JPEG spreads the whole picture over several scans, so it cannot be decoded in
    // full a few rows at a time.
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(green));
    QStringList paths = {m_dir.filePath("progressive.jpg")};
    // Writing HEIC depends on the encoders installed; without one the test runs with the JPEG
    // alone, and the loop at the end follows the number of paths.
    if (MediaFixtures::canWriteHeic()) {
        paths << m_dir.filePath("tiled.heic");
        ASSERT_TRUE(MediaFixtures::writeTiledHeic(paths.last(), {2048, 1536}, Qt::red, Qt::red,
                                                  [](int, int) { return false; }));
    }
    // The green picture alone takes 1600 × 1200 × 4 = 7,680,000 bytes as RGB32, against the
    // 2,097,152 allowed here. The object has to last beyond the build because its high-water mark
    // is read afterwards.
    DecodeBudget::StandIn standIn(2 << 20);
    PrintSettings settings;
    settings.perPage = 2;
    QList<UnreadFiles::File> unread;
    ASSERT_EQ(PrintLayout::build(itemsOf(paths), settings, out(), {}, &unread), 1);
    EXPECT_TRUE(unread.isEmpty());
    // Shows that the limit was really exceeded; otherwise drawing both pictures would prove
    // nothing about large ones.
    EXPECT_GT(standIn.budget().highWater(), standIn.budget().capacity());
    const SheetGeometry g = PrintLayout::geometry(settings, true); // the first picture is wider than high
    const QColor colours[] = {Qt::green, Qt::red};
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(near(PrintFixtures::colorAt(out(), 0, g.pictureRect(int(i)).center()), colours[i]))
            << paths[i].toStdString();
}

// A page that shows its picture through annotations alone: a filled-in form field (red), a note
// (green) and a hidden note (blue), each a 100-point square along the bottom of a Letter page.
QString annotatedPdf(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    // Makes one annotation whose look is a form of 100 × 100 points. Its /Rect has the same size
    // as the form's /BBox, so the look is placed at x without scaling.
    const auto square = [&](const char* subtype, const char* color, double x, int flags) {
        QPDFObjectHandle look =
            QPDFObjectHandle::newStream(&pdf, std::string(color) + " rg 0 0 100 100 re f\n");
        QPDFObjectHandle form = look.getDict();
        form.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        form.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        form.replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 100, 100)));
        QPDFObjectHandle appearance = QPDFObjectHandle::newDictionary();
        appearance.replaceKey("/N", look);
        QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
        annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annotation.replaceKey("/Subtype", QPDFObjectHandle::newName(subtype));
        annotation.replaceKey("/Rect",
                              QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(x, 100, x + 100, 200)));
        // In the PDF standard 4 is the Print flag and 2 is Hidden, so of the three squares only
        // the last, with 2, has to stay out of the layout.
        annotation.replaceKey("/F", QPDFObjectHandle::newInteger(flags));
        annotation.replaceKey("/AP", appearance);
        // An indirect object can be referred to from several places: the field has to be the same
        // object in the page's /Annots and in the form's /Fields.
        return pdf.makeIndirectObject(annotation);
    };
    QPDFObjectHandle field = square("/Widget", "1 0 0", 100, 4);
    field.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
    field.replaceKey("/T", QPDFObjectHandle::newUnicodeString("nom"));
    field.replaceKey("/V", QPDFObjectHandle::newUnicodeString("Camille"));
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    pdf.getRoot().replaceKey("/AcroForm", form);

    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // The page paints nothing itself, so any colour found in the layout came from an annotation.
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "\n"));
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field, square("/Square", "0 1 0", 250, 4),
                                                           square("/Square", "0 0 1", 400, 2)}));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    writer.write();
    return path;
}

// What a page shows through its annotations is placed with it; what they hide stays hidden.
TEST_F(PrintBuildTest, VisibleAnnotationsAndFormFieldsArePlacedWithThePage) {
    const QString source = annotatedPdf(m_dir.filePath("formulaire.pdf"));
    const QByteArray before = m_dir.read("formulaire.pdf");
    PrintSettings settings;
    ASSERT_EQ(PrintLayout::build(itemsOf({source}), settings, out()), 1);
    const SheetGeometry g = PrintLayout::geometry(settings, false);
    // The rectangle the page takes on the sheet. The helper below maps page points into it; both
    // sides count y from the bottom, so only a shift and a scale are needed: 559.28 / 612, about
    // 0.914.
    const QRectF drawn = PrintLayout::fitted({612, 792}, g.pictureRect(0), settings.fill);
    const double scale = drawn.width() / 612;
    const auto at = [&](double x, double y) {
        return PrintFixtures::colorAt(out(), 0, {drawn.x() + x * scale, drawn.y() + y * scale});
    };
    // The three samples are the centres of the squares: 100 to 200, 250 to 350 and 400 to 500
    // across, and 100 to 200 up.
    EXPECT_TRUE(near(at(150, 150), Qt::red)) << at(150, 150).name().toStdString();
    EXPECT_TRUE(near(at(300, 150), Qt::green)) << at(300, 150).name().toStdString();
    EXPECT_TRUE(blank(at(450, 150))) << at(450, 150).name().toStdString();
    EXPECT_EQ(m_dir.read("formulaire.pdf"), before); // the source is read, never changed
}

// PDF pages are placed as vector content: their text stays text in the layout, and the file
// stays about the size of its source.
TEST_F(PrintBuildTest, PdfPagesKeepTheirText) {
    const QString source = m_dir.filePath("lettre.pdf");
    {
        // The inner block ends the painter and then the writer, so the source is complete on disk
        // before build() reads it.
        QPdfWriter writer(source);
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont("DejaVu Sans", 12));
        painter.drawText(QPointF(72, 100), "Bonjour depuis la page un");
        writer.newPage();
        painter.drawText(QPointF(72, 100), "Au revoir depuis la page deux");
    }
    PrintSettings settings;
    settings.perPage = 2;
    ASSERT_EQ(PrintLayout::build(itemsOf({source}), settings, out()), 1);
    // A loose bound that grows with the source: one of 15,000 bytes may give a layout of up to
    // 65,000.
    EXPECT_LT(QFileInfo(out()).size(), 3 * QFileInfo(source).size() + 20'000);

    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess process;
    process.start("pdftotext", {out(), "-"});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Bonjour depuis la page un")) << text.toStdString();
    EXPECT_TRUE(text.contains("Au revoir depuis la page deux")) << text.toStdString();
}

// Pages that cannot simply lend their content stream to the form that places them: two drawn by
// one shared stream (the second turned half a turn, so its red half shows on the right) and one
// drawn by two streams, its colour set in the first. Five pages four to a sheet: the second sheet
// holds the last page, and its other cells stay empty.
TEST_F(PrintBuildTest, PagesOfSharedAndSplitContentArePlacedWhole) {
    const QString source = m_dir.filePath("partage.pdf");
    {
        QPDF pdf;
        pdf.emptyPDF();
        const auto stream = [&](const char* content) { return QPDFObjectHandle::newStream(&pdf, content); };
        // newStream() makes an indirect object, so the two pages that use this handle refer to one
        // and the same stream.
        const QPDFObjectHandle shared = stream("1 0 0 rg 0 0 306 792 re f\n");
        // In the third entry the second stream relies on the colour set by the first. Placed
        // without it, the rectangle would be painted in the default black, which the check for
        // blue catches.
        const QList<std::pair<QPDFObjectHandle, int>> pages = {
            {shared, 0},
            {shared, 180},
            {QPDFObjectHandle::newArray({stream("0 0 1 rg\n"), stream("0 0 306 792 re f\n")}), 0},
            {stream("0 1 0 rg 0 0 612 792 re f\n"), 0},
            {stream("0 0 1 rg 0 0 612 792 re f\n"), 0},
        };
        for (const auto& [contents, rotate] : pages) {
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox",
                            QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
            page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
            page.replaceKey("/Contents", contents);
            QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        }
        const QByteArray name = QFile::encodeName(source);
        QPDFWriter writer(pdf, name.constData());
        writer.write();
    }
    PrintSettings settings;
    settings.perPage = 4;
    // Pages one to four fill the first sheet and the fifth opens a second.
    ASSERT_EQ(PrintLayout::build(itemsOf({source}), settings, out()), 2);

    const SheetGeometry g = PrintLayout::geometry(settings, false);
    const auto at = [&](int sheet, int k, double fx) {
        // All five pages have the same natural size, since half a turn keeps width and height, so
        // one fitted rectangle serves for each cell.
        const QRectF d = PrintLayout::fitted({612, 792}, g.pictureRect(k), false);
        return PrintFixtures::colorAt(out(), sheet, {d.x() + fx * d.width(), d.y() + d.height() / 2});
    };
    const struct {
        int sheet, k;
        QColor left, right; // Qt::transparent: nothing drawn
    } cases[] = {{0, 0, Qt::red, Qt::transparent},
                 {0, 1, Qt::transparent, Qt::red},
                 {0, 2, Qt::blue, Qt::transparent},
                 {0, 3, Qt::green, Qt::green},
                 {1, 0, Qt::blue, Qt::blue},
                 {1, 1, Qt::transparent, Qt::transparent},
                 {1, 3, Qt::transparent, Qt::transparent}};
    // A quarter and three quarters of the width are the middles of the two halves, well away from
    // the edge between them where colours blend.
    for (const auto& c : cases)
        for (const auto& [fx, expected] : {std::pair{0.25, c.left}, std::pair{0.75, c.right}}) {
            const QColor found = at(c.sheet, c.k, fx);
            EXPECT_TRUE(expected == Qt::transparent ? blank(found) : near(found, expected))
                << c.sheet << " " << c.k << " " << fx << " " << found.name().toStdString();
        }
}

// A page's rotation and boxes come from the file, object streams included: the page keeps its
// turn and its box, wherever the box starts. The fixture's page is red over its left half.
TEST_F(PrintBuildTest, PdfPagesKeepTheirTurnAndBox) {
    struct Case {
        int rotate;
        QPointF red, white; // fractions of the drawn rectangle, from its bottom left
    };
    // /Rotate turns clockwise: at 90 the red left half goes to the top, at 180 to the right and at
    // 270 to the bottom. The y fractions count from the bottom, so 0.75 is the upper half.
    const Case cases[] = {
        {0, {0.25, 0.5}, {0.75, 0.5}},
        {90, {0.5, 0.75}, {0.5, 0.25}},
        {180, {0.75, 0.5}, {0.25, 0.5}},
        {270, {0.5, 0.25}, {0.5, 0.75}},
    };
    // The box starts away from the origin and is not square, so both an ignored corner and a
    // missed turn would move the colours or change the size.
    const QRectF box(100, 200, 400, 300);
    for (const Case& c : cases) {
        const QString name = QString("turned%1").arg(c.rotate);
        const QString source = PdfFixture::write(m_dir.filePath(name + ".pdf"), {{box, c.rotate}});
        const auto cells = PrintLayout::cells(itemsOf({source}));
        ASSERT_EQ(cells.size(), 1);
        // A quarter turn swaps the sides: 400 × 300 becomes 300 × 400.
        const QSizeF natural = c.rotate % 180 == 0 ? box.size() : box.size().transposed();
        EXPECT_EQ(PrintLayout::natural(cells[0]), natural) << c.rotate;

        PrintSettings settings;
        // Has to match what the automatic orientation picks for this first cell, or the sampled
        // points would belong to another sheet: landscape at 0 and 180, portrait at 90 and 270.
        const bool landscape = natural.height() < natural.width();
        ASSERT_EQ(PrintLayout::build(itemsOf({source}), settings, out(name + "-layout.pdf")), 1);
        const QRectF d = PrintLayout::fitted(natural, PrintLayout::geometry(settings, landscape).pictureRect(0), false);
        const auto at = [&](QPointF f) {
            return PrintFixtures::colorAt(out(name + "-layout.pdf"), 0,
                                          {d.x() + f.x() * d.width(), d.y() + f.y() * d.height()});
        };
        EXPECT_TRUE(near(at(c.red), Qt::red)) << c.rotate << " " << at(c.red).name().toStdString();
        // The other half is left unpainted in the source, so finding it empty shows that the page
        // was neither stretched nor shifted over it.
        EXPECT_TRUE(blank(at(c.white))) << c.rotate << " " << at(c.white).name().toStdString();
    }
}

} // namespace
