#include "shell/shared/PDFActions.h"
#include "shell/shared/PDFPreview.h"

#include "PdfFixtures.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "platform/Paths.h"
#include "shellshared/Fakes.h"
#include "support/SmallDisk.h"
#include "support/TestCupsd.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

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

// The panel proposes the PDF's name in a folder of the user's: Documents at first, then the
// folder the last save went to; never the process's working folder.
TEST(PDFActions, SaveAsStartsInDocumentsThenInTheLastFolderSavedTo) {
    TestDir dir;
    FakeLauncher launcher;
    const QString source = PdfFixtures::write(dir.filePath("in/A.pdf"), a4);
    QDir().mkpath(Paths::documents());
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("in")));
    FileDialog::resetForTesting();

    FileDialog::setNextAnswersForTesting({{}});
    PDFActions::saveAs(source);
    FileDialog::setNextAnswersForTesting({{dir.filePath("out/B.pdf")}});
    dir.createFolder("out");
    PDFActions::saveAs(source);
    FileDialog::setNextAnswersForTesting({{}});
    PDFActions::saveAs(source);

    EXPECT_EQ(FileDialog::takeStartsForTesting(),
              QStringList({Paths::documents(), Paths::documents(), dir.filePath("out")}));
    ASSERT_TRUE(QDir::setCurrent(TestEnv::home()));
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

// A copy that fails says why in the interface language, leaves the target whole and shows
// nothing in the file manager; a full disk reads as a full disk.
TEST(PDFActions, AFailedCopySaysWhyAndShowsNothing) {
    TestDir dir;
    FakeLauncher launcher;
    dir.createFile("out/B.pdf", "keep me");
    Alert::setNextAnswersForTesting({0});
    FileDialog::setNextAnswersForTesting({{dir.filePath("out/B.pdf")}});
    PDFActions::saveAs(dir.filePath("missing.pdf"));
    EXPECT_EQ(dir.read("out/B.pdf"), "keep me");
    EXPECT_TRUE(launcher.shown.isEmpty());
    ASSERT_FALSE(Alert::askedForTesting().isEmpty());
    EXPECT_EQ(Alert::askedForTesting().last(),
              "Impossible d'enregistrer le PDF.\nCe dossier ou ce fichier n'existe pas ou plus.");

    SmallDisk disk(64 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString source = dir.createFile("grand.pdf", incompressible(1 << 20));
    Alert::setNextAnswersForTesting({0});
    FileDialog::setNextAnswersForTesting({{disk.path() + "/grand.pdf"}});
    PDFActions::saveAs(source);
    EXPECT_TRUE(launcher.shown.isEmpty());
    EXPECT_EQ(Alert::askedForTesting().last(), "Impossible d'enregistrer le PDF.\nLe disque est plein.");
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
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
    bool finished = false;
    PDFActions::printPDF(text, nullptr, [&] { finished = true; }); // no dialog: ends once read
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
}

// The dialog of a button on a window-modal sheet opens over the main window, not over the sheet
// (where some desktops leave it empty), and paints.
TEST(PDFActions, ThePrintDialogOfASheetOpensOverTheWindowAndPaints) {
    TestDir dir;
    const QByteArray previous = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath("nobody.sock"))); // no printer of this machine
    const QString source = PdfFixtures::write(dir.filePath("A.pdf"), a4);
    QWidget window;
    window.resize(1000, 680);
    window.show();
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    auto* button = new QPushButton(QStringLiteral("Imprimer"), &sheet);
    sheet.show();

    QWidget* over = nullptr;
    QImage pixels;
    QTimer probe;
    QDeadlineTimer deadline(30000);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            over = dialog->parentWidget();
            pixels = dialog->grab().toImage();
            dialog->reject();
        } else if (deadline.hasExpired() && QApplication::activeModalWidget()) {
            QApplication::activeModalWidget()->close();
        }
    });
    probe.start(20);
    bool finished = false;
    PDFActions::printPDF(source, button, [&] { finished = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    probe.stop();
    qputenv("CUPS_SERVER", previous);

    EXPECT_TRUE(finished); // cancelled: nothing to wait for
    EXPECT_EQ(over, &window);
    ASSERT_FALSE(pixels.isNull());
    pixels.save(TestEnv::outputFolder() + "/print-dialog.png");
    QSet<QRgb> colors;
    int opaque = 0;
    for (int y = 0; y < pixels.height(); y += 4)
        for (int x = 0; x < pixels.width(); x += 4) {
            const QRgb pixel = pixels.pixel(x, y);
            colors.insert(pixel);
            opaque += qAlpha(pixel) > 200 ? 1 : 0;
        }
    EXPECT_GT(colors.size(), 10) << "the dialog is one flat colour";
    EXPECT_GT(opaque, (pixels.width() / 4) * (pixels.height() / 4) / 2) << "the dialog is transparent";
}

// Four pages of different heights, so each page of a copy says which page it was.
QString fourPages(const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
    writer.setPageMargins({});
    QPainter painter(&writer);
    for (int page = 1; page <= 4; ++page) {
        if (page > 1) {
            writer.setPageSize(QPageSize(QSizeF(400, 500 + 100 * (page - 1)), QPageSize::Point));
            writer.newPage();
        }
        painter.drawText(QPointF(40, 40), QStringLiteral("page %1").arg(page));
    }
    return path;
}

// The PDF is read for the dialog off the window's thread: the call returns at once, the button
// that asked says meanwhile that it is busy, and comes back as it was once the dialog is answered.
TEST(PDFActions, ThePdfIsReadOffTheWindowsThreadWhileTheButtonSaysSo) {
    TestDir dir;
    const QString source = fourPages(dir.filePath("quatre.pdf"));
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Imprimer"), &window);
    window.show();
    PDFActions::setNextPrintChoicesForTesting({std::nullopt}); // the dialog is cancelled
    bool finished = false;
    PDFActions::printPDF(source, button, [&] { finished = true; });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), "Lecture du PDF…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Imprimer");

    // A window that goes while its PDF is read ends the printing all the same.
    auto* gone = new QWidget;
    finished = false;
    PDFActions::printPDF(source, gone, [&] { finished = true; });
    delete gone;
    EXPECT_TRUE(finished);
}

// Printing to a file writes the chosen pages themselves, as a copy, in the background: the call
// returns before the job ends, which says so once done.
TEST(PDFActions, PrintingToAFileCopiesTheChosenPages) {
    TestDir dir;
    const QString source = fourPages(dir.filePath("quatre.pdf"));
    PDFActions::PrintChoice choice;
    choice.file = dir.filePath("sortie/choisies.pdf");
    choice.options.pageRanges = {{2, 3}};
    dir.createFolder("sortie");
    PDFActions::setNextPrintChoicesForTesting({choice});
    bool finished = false;
    PDFActions::printPDF(source, nullptr, [&] { finished = true; });
    EXPECT_FALSE(finished); // the window stays live while the job runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));

    QPdfDocument copy;
    ASSERT_EQ(copy.load(choice.file), QPdfDocument::Error::None);
    ASSERT_EQ(copy.pageCount(), 2);
    EXPECT_NEAR(copy.pagePointSize(0).height(), 600, 1);
    EXPECT_NEAR(copy.pagePointSize(1).height(), 700, 1);
    EXPECT_TRUE(copy.getAllText(0).text().contains("page 2"));
    EXPECT_EQ(QDir(dir.filePath("sortie")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A printer of the print system gets the PDF itself; when the print system is down, an alert
// says so in the interface language.
TEST(PDFActions, PrintingSendsThePdfToThePrintSystemOrSaysWhyNot) {
    if (!TestCupsd::installed())
        GTEST_SKIP() << "cupsd is not installed (scripts/setup.sh --test installs cups-daemon)";
    TestDir dir;
    const QString source = fourPages(dir.filePath("quatre.pdf"));
    PDFActions::PrintChoice choice;
    choice.options.printer = QStringLiteral("fichier");
    {
        TestCupsd cupsd({{QStringLiteral("fichier")}});
        QString log;
        ASSERT_TRUE(cupsd.ready(log)) << log.toStdString();
        PDFActions::setNextPrintChoicesForTesting({choice});
        bool finished = false;
        PDFActions::printPDF(source, nullptr, [&] { finished = true; });
        EXPECT_FALSE(finished);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
        ASSERT_TRUE(cupsd.idle());
        EXPECT_EQ(QFile(cupsd.output("fichier")).size(), QFile(source).size());

        // A printer that is no longer there is named, the others are offered, and the dialog
        // comes again for one of them.
        ASSERT_TRUE(QFile::remove(cupsd.output("fichier")));
        PDFActions::PrintChoice gone = choice;
        gone.options.printer = QStringLiteral("disparue");
        PDFActions::setNextPrintChoicesForTesting({gone, choice});
        Alert::setNextAnswersForTesting({0});
        finished = false;
        PDFActions::printPDF(source, nullptr, [&] { finished = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
        ASSERT_FALSE(Alert::askedForTesting().isEmpty());
        EXPECT_EQ(
            Alert::askedForTesting().last(),
            "Impression impossible\nL'imprimante «\u00a0disparue\u00a0» n'existe plus sur cet ordinateur. "
            "Choisis-en une autre\u00a0: fichier.");
        ASSERT_TRUE(cupsd.idle());
        EXPECT_EQ(QFile(cupsd.output("fichier")).size(), QFile(source).size());
    }

    const QByteArray previous = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath("nobody.sock")));
    Alert::setNextAnswersForTesting({0}); // which forgets the alerts before
    const qsizetype alerts = Alert::askedForTesting().size();
    PDFActions::setNextPrintChoicesForTesting({choice});
    bool finished = false;
    PDFActions::printPDF(source, nullptr, [&] { finished = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    qputenv("CUPS_SERVER", previous);
    ASSERT_EQ(Alert::askedForTesting().size(), alerts + 1);
    EXPECT_TRUE(Alert::askedForTesting().last().contains("Le service d'impression (CUPS) ne répond pas"))
        << Alert::askedForTesting().last().toStdString();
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
