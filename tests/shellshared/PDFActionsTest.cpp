#include "shell/shared/PDFActions.h"
#include "shell/shared/PDFPreview.h"

#include "PdfFixtures.h"
#include "shell/shared/FileDialog.h"
#include "shellshared/Fakes.h"
#include "support/TestDir.h"

#include <QFile>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

const QSizeF a4(595, 842);
const QSizeF a4Landscape(842, 595);
const QSizeF a3(842, 1191);

// Prints `source` into a PDF on A4 portrait paper without margins and renders the first page.
QImage printed(const QString& source, const QString& output) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(150);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    EXPECT_TRUE(PDFActions::printTo(source, printer));
    QPdfDocument result;
    EXPECT_EQ(result.load(output), QPdfDocument::Error::None);
    return result.render(0, QSize(595, 842));
}

bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}
// Blank paper renders transparent.
bool isWhite(QRgb pixel) {
    return qAlpha(pixel) < 20 || (qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230);
}

TEST(PDFActions, SideFileReplacesTheLastExtension) {
    EXPECT_EQ(PDFActions::sideFilePath("/a/A.pdf"), "/a/A.empreinte.txt");
    EXPECT_EQ(PDFActions::sideFilePath("/a/x.y.pdf"), "/a/x.y.empreinte.txt");
    EXPECT_EQ(PDFActions::sideFilePath("/a/B.PDF"), "/a/B.empreinte.txt");
    EXPECT_EQ(PDFActions::sideFilePath("/a.b/C"), "/a.b/C.empreinte.txt");
}

TEST(PDFActions, SaveAsCopiesThePdfAndItsSideFileAndShowsTheCopy) {
    TestDir dir;
    FakeLauncher launcher;
    const QString source = PdfFixtures::write(dir.filePath("in/A.pdf"), a4);
    dir.createFile("in/A.empreinte.txt", "fingerprints");
    const QString target = dir.filePath("out/B.pdf");
    dir.createFolder("out");

    FileDialog::setNextAnswersForTesting({{target}});
    PDFActions::saveAs(source);

    EXPECT_EQ(dir.read("out/B.pdf"), dir.read("in/A.pdf"));
    EXPECT_EQ(dir.read("out/B.empreinte.txt"), "fingerprints");
    ASSERT_EQ(launcher.shown.size(), 1);
    EXPECT_EQ(launcher.shown.first(), QList<QUrl>{QUrl::fromLocalFile(target)});
}

TEST(PDFActions, SaveAsReplacesAnExistingFileAndItsSideFile) {
    TestDir dir;
    FakeLauncher launcher;
    const QString source = PdfFixtures::write(dir.filePath("A.pdf"), a4);
    dir.createFile("A.empreinte.txt", "new");
    dir.createFile("out/B.pdf", "old pdf");
    dir.createFile("out/B.empreinte.txt", "old");

    FileDialog::setNextAnswersForTesting({{dir.filePath("out/B.pdf")}});
    PDFActions::saveAs(source);

    EXPECT_EQ(dir.read("out/B.pdf"), dir.read("A.pdf"));
    EXPECT_EQ(dir.read("out/B.empreinte.txt"), "new");
    // Nothing of the temporary copies stays behind.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(PDFActions, SaveAsWithoutSideFileLeavesAnOlderSideFileOfTheTargetInPlace) {
    TestDir dir;
    FakeLauncher launcher;
    const QString source = PdfFixtures::write(dir.filePath("A.pdf"), a4);
    dir.createFile("out/B.empreinte.txt", "older");

    FileDialog::setNextAnswersForTesting({{dir.filePath("out/B.pdf")}});
    PDFActions::saveAs(source);

    EXPECT_EQ(dir.read("out/B.pdf"), dir.read("A.pdf"));
    EXPECT_EQ(dir.read("out/B.empreinte.txt"), "older");
}

TEST(PDFActions, CancellingTheSavePanelCopiesNothingAndShowsNothing) {
    TestDir dir;
    FakeLauncher launcher;
    const QString source = PdfFixtures::write(dir.filePath("A.pdf"), a4);
    FileDialog::setNextAnswersForTesting({{}});
    PDFActions::saveAs(source);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(launcher.shown.isEmpty());
}

TEST(PDFActions, AFailedCopyLeavesTheExistingTargetWhole) {
    TestDir dir;
    FakeLauncher launcher;
    dir.createFile("out/B.pdf", "keep me");
    FileDialog::setNextAnswersForTesting({{dir.filePath("out/B.pdf")}});
    PDFActions::saveAs(dir.filePath("missing.pdf"));
    EXPECT_EQ(dir.read("out/B.pdf"), "keep me");
    EXPECT_EQ(launcher.shown.size(), 1);
}

TEST(PDFActions, PrintingTurnsALandscapePageOntoPortraitPaper) {
    TestDir dir;
    const QImage page =
        printed(PdfFixtures::write(dir.filePath("wide.pdf"), a4Landscape), dir.filePath("out.pdf"));
    // The red left half of the landscape page, turned a quarter clockwise, lies at the top.
    EXPECT_TRUE(isRed(page.pixel(297, 200)));
    EXPECT_TRUE(isWhite(page.pixel(297, 640)));
}

TEST(PDFActions, PrintingReducesAnA3PageToFitA4) {
    TestDir dir;
    const QImage page = printed(PdfFixtures::write(dir.filePath("a3.pdf"), a3), dir.filePath("out.pdf"));
    // Reduced, the whole left half shows: red on the left, white on the right, to the edges.
    EXPECT_TRUE(isRed(page.pixel(20, 421)));
    EXPECT_TRUE(isRed(page.pixel(280, 421)));
    EXPECT_TRUE(isWhite(page.pixel(320, 421)));
    EXPECT_TRUE(isWhite(page.pixel(575, 421)));
}

TEST(PDFActions, PrintingASmallPageKeepsItsOwnSize) {
    TestDir dir;
    const QImage page =
        printed(PdfFixtures::write(dir.filePath("small.pdf"), QSizeF(200, 200)), dir.filePath("out.pdf"));
    // A 200-point square, centred on the sheet: white paper around it.
    EXPECT_TRUE(isWhite(page.pixel(150, 421)));
    EXPECT_TRUE(isRed(page.pixel(220, 421)));
    EXPECT_TRUE(isWhite(page.pixel(380, 421)));
    EXPECT_TRUE(isWhite(page.pixel(297, 200)));
}

TEST(PDFActions, PrintingSomethingThatIsNoPdfDoesNothing) {
    TestDir dir;
    const QString text = dir.createFile("note.pdf", "not a pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    EXPECT_FALSE(PDFActions::printTo(text, printer));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.pdf")));
    PDFActions::printPDF(text); // no dialog: returns at once
}

TEST(PDFPreview, LoadsOnlyWhenTheLocationChanges) {
    TestDir dir;
    const QString one = PdfFixtures::write(dir.filePath("one.pdf"), a4);
    const QString two = PdfFixtures::write(dir.filePath("two.pdf"), a4Landscape);
    PDFPreview preview(one);
    EXPECT_EQ(preview.documentPath(), one);
    EXPECT_EQ(preview.pageCount(), 1);
    // The viewer the Qt PDF module made, and the document it shows.
    const auto shown = [&] { return preview.findChild<QPdfView*>("pdfView")->document(); };
    ASSERT_NE(preview.findChild<QPdfView*>("pdfView"), nullptr);

    // Rewritten under the same name: not reloaded.
    PdfFixtures::write(dir.filePath("three.pdf"), a3);
    QFile::remove(one);
    QFile::copy(dir.filePath("three.pdf"), one);
    preview.setPath(one);
    EXPECT_NEAR(shown()->pagePointSize(0).height(), 842, 1);

    preview.setPath(two);
    EXPECT_EQ(preview.documentPath(), two);
    EXPECT_NEAR(shown()->pagePointSize(0).width(), 842, 1);

    preview.setPath(dir.filePath("missing.pdf"));
    EXPECT_TRUE(preview.documentPath().isEmpty());
    EXPECT_EQ(preview.pageCount(), 0);
}

} // namespace
