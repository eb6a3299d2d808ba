/*
 * Drives PrintModel through real files: the tests add generated photos, let the background builds
 * run, then compare the item list, the notice and the PDF left in the working folder. The fixture
 * hands each test a new model and an emptied working folder. Assertions placed right after a
 * change check what the model reports at once, while those after settle() check what the finished
 * build left behind. Imports run on their own and have to be awaited before settle(), which
 * watches builds only.
 */
#include "PrintFixtures.h"

#include "i18n/UnreadFiles.h"
#include "platform/Paths.h"
#include "platform/Pdf.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "print/PrintModel.h"
#include "shell/shared/PDFActions.h"
#include "shell/shared/FileDialog.h"
#include "support/TestDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop while it is in scope: the constructor installs it and the destructor
// takes it out again. Each showItems() call becomes one entry in shown, so its size counts calls,
// not files.
class RecordingLauncher : public Workspace::Launcher {
public:
    QList<QList<QUrl>> shown;
    RecordingLauncher() { Workspace::setLauncherForTesting(this); }
    ~RecordingLauncher() override { Workspace::setLauncherForTesting(nullptr); }
    bool startDetached(const QString&, const QStringList&) override { return true; }
    bool openUrl(const QUrl&) override { return true; }
    bool showItems(const QList<QUrl>& files) override {
        shown << files;
        return true;
    }
};

// The condition is tested before the clock, so one that already holds returns true without
// processing an event. A timeout gives false and fails nothing by itself, which is why callers
// wrap the call in ASSERT_TRUE.
template <class Condition>
bool waitFor(Condition condition, int milliseconds = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        // Sleeping alone would hold up whatever is queued for this thread, so events are processed
        // on each round. The call returns early when none are pending, and the short sleep then
        // keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Gives bare file names, not paths, and an empty list when the folder does not exist. Tests
// compare the whole list, so a leftover layout fails them as surely as a missing one.
QStringList layoutFiles() {
    return QDir(PrintModel::workingFolder()).entryList({"apercu-*.pdf"}, QDir::Files);
}

class PrintModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the model is made, so that layouts of an earlier test cannot show up in
        // layoutFiles() and the first test can check that creating a model leaves the folder
        // absent.
        QDir(PrintModel::workingFolder()).removeRecursively();
        m_model = std::make_unique<PrintModel>();
    }
    void TearDown() override {
        // A build still running here could otherwise write into the working folder while the next
        // SetUp() empties it.
        settle();
        FileDialog::setNextAnswersForTesting({});
    }
    // Waits on runningBuilds() rather than building(), because building() is already false after
    // clear() while the outdated build may still be running. The null check serves tests that
    // reset the model. A timeout marks the test as failed but leaves only this function, so the
    // caller carries on.
    void settle() {
        if (m_model) {
            ASSERT_TRUE(waitFor([&] { return m_model->runningBuilds() == 0; }));
        }
    }
    // The default size is wider than tall, so sheets come out landscape unless the settings say
    // otherwise.
    QString photo(const QString& name, QSize size = {40, 30}, const QColor& color = Qt::red) {
        return PrintFixtures::jpeg(m_dir.filePath(name), size, color);
    }
    QStringList paths() const {
        QStringList result;
        for (const PrintItem& item : m_model->items())
            result << item.path;
        return result;
    }

    // Declared before the model and so destroyed after it: the source files outlive whatever reads
    // them.
    TestDir m_dir;
    std::unique_ptr<PrintModel> m_model;
};

TEST_F(PrintModelTest, StartsEmptyAndBuildsAfterAChange) {
    EXPECT_TRUE(m_model->items().isEmpty());
    EXPECT_EQ(m_model->settings(), PrintSettings{});
    EXPECT_TRUE(m_model->previewPath().isEmpty());
    EXPECT_FALSE(m_model->notice());
    EXPECT_FALSE(m_model->building());
    EXPECT_FALSE(QFileInfo::exists(PrintModel::workingFolder())); // nothing is touched at creation

    m_model->add({photo("a.jpg")});
    EXPECT_TRUE(m_model->building());
    EXPECT_EQ(m_model->notice(), "1\u00a0ajouté");
    settle();
    EXPECT_FALSE(m_model->building());
    EXPECT_EQ(m_model->pageCount(), 1);
    const QString preview = m_model->previewPath();
    // The digits differ from one build to the next, which lets the checks below tell the former
    // file from its replacement.
    EXPECT_TRUE(QFileInfo(preview).fileName().contains(QRegularExpression("^apercu-[0-9A-F]{6}\\.pdf$")))
        << preview.toStdString();
    EXPECT_EQ(QFileInfo(preview).absolutePath(), QDir(PrintModel::workingFolder()).absolutePath());

    // A new build replaces the file shown and deletes the former one.
    PrintSettings settings = m_model->settings();
    settings.perPage = 2;
    m_model->setSettings(settings);
    m_model->refresh();
    settle();
    EXPECT_FALSE(QFile::exists(preview));
    EXPECT_EQ(layoutFiles(), QStringList{QFileInfo(m_model->previewPath()).fileName()});
}

TEST_F(PrintModelTest, AddingCountsAddedAndIgnoredFiles) {
    const QString a = photo("a.jpg");
    m_model->add({a});
    // The second path is the same file spelled with "./", so duplicates have to be found on the
    // resolved path, not on the text given.
    m_model->add({a, m_dir.filePath("./a.jpg")});
    EXPECT_EQ(m_model->notice(), "Rien d'ajouté (seulement photos et PDF).");
    EXPECT_EQ(m_model->items().size(), 1);

    TestDir folder;
    folder.createFile("one.jpg");
    folder.createFile("two.PNG");
    folder.createFile("deeper/three.heic");
    folder.createFile("deeper/doc.pdf");
    folder.createFile("notes.txt");
    folder.createFile(".hidden.jpg");
    folder.createFile("noextension");
    m_model->add({folder.path()});
    // Added are one.jpg, two.PNG, three.heic and doc.pdf: subfolders are walked, case does not
    // matter, and these empty files pass on their extension alone. Ignored are notes.txt and
    // noextension, while the hidden file enters neither count. With a.jpg from before, the list
    // holds 5.
    EXPECT_EQ(m_model->notice(), QString::fromUtf8("4\u00a0ajoutés · 2\u00a0ignorés (ni photo ni PDF)"));
    EXPECT_EQ(m_model->items().size(), 5);

    m_model->add({m_dir.filePath("notes.txt")});
    EXPECT_EQ(m_model->notice(), "Rien d'ajouté (seulement photos et PDF).");
    m_model->add({});
    EXPECT_EQ(m_model->notice(), "Rien d'ajouté (seulement photos et PDF).");
    EXPECT_EQ(m_model->items().size(), 5);
}

TEST_F(PrintModelTest, FolderWalksStopAtTwoThousandEntries) {
    TestDir folder;
    // The files are spread 668, 668 and 667 over three subfolders, so a limit applied to each
    // folder separately would let all 2003 through.
    for (int i = 0; i < 2003; ++i)
        folder.createFile(QString("sub%1/p%2.jpg").arg(i % 3).arg(i, 4, 10, QChar('0')));
    const QString direct = photo("direct.jpg");
    m_model->add({folder.path(), direct});
    // 2000 from the walk plus the photo named directly, which the limit does not touch. The three
    // subfolders use up none of the 2000.
    EXPECT_EQ(m_model->items().size(), 2001);
    EXPECT_EQ(m_model->items().last().path, direct);
    EXPECT_EQ(m_model->notice(), "2\u202F001\u00a0ajoutés");
    // The 2001-page preview this started is stopped with its model rather than waited for.
    m_model.reset();
}

// Three quick changes start three builds; only the newest becomes the preview and the files of
// the two others are deleted when they end, whatever order they end in.
TEST_F(PrintModelTest, OnlyTheNewestBuildIsShown) {
    m_model->add({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
    settle();
    for (int change = 0; change < 3; ++change) {
        PrintSettings settings = m_model->settings();
        // Three photos at 2 per page need two sheets, at 4 per page one, so a page count of 1
        // rules out the first build. The second and third differ only in orientation, which the
        // page width tells apart.
        settings.perPage = change == 0 ? 2 : 4;
        if (change == 2)
            settings.orientation = PageOrientation::portrait; // the photos alone would give landscape
        m_model->setSettings(settings);
        m_model->refresh();
    }
    // The newest build runs; an outdated one counts only if it had started before it was stopped.
    EXPECT_GE(m_model->runningBuilds(), 1);
    EXPECT_LE(m_model->runningBuilds(), 3);
    settle();
    EXPECT_EQ(m_model->runningBuilds(), 0);
    EXPECT_FALSE(m_model->building());
    EXPECT_EQ(m_model->pageCount(), 1);
    EXPECT_EQ(layoutFiles(), QStringList{QFileInfo(m_model->previewPath()).fileName()});
    QPdfDocument document;
    ASSERT_EQ(document.load(m_model->previewPath()), QPdfDocument::Error::None);
    // The short side of A4, hence portrait. The second build would have given 841.89.
    EXPECT_NEAR(document.pagePointSize(0).width(), 595.28, 0.005);
}

// The print dialog prints the layout held when it opened: a newer layout landing meanwhile does
// not take its file away, which goes once the dialog is done with it.
TEST_F(PrintModelTest, ALayoutHeldForPrintingStaysUntilReleased) {
    m_model->add({photo("a.jpg")});
    settle();
    const QString held = m_model->holdForPrinting();
    ASSERT_FALSE(held.isEmpty());
    m_model->add({photo("b.jpg")});
    settle();
    // Without a newer layout in its place, finding the held file still there would prove nothing.
    ASSERT_NE(m_model->previewPath(), held);
    EXPECT_TRUE(QFileInfo::exists(held));
    m_model->releasePrinted(held);
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo::exists(m_model->previewPath()));
    // The layout still shown stays when released.
    const QString shown = m_model->holdForPrinting();
    m_model->releasePrinted(shown);
    EXPECT_TRUE(QFileInfo::exists(shown));
}

TEST_F(PrintModelTest, EmptyingTheListWhileABuildRuns) {
    m_model->add({photo("a.jpg")});
    settle();
    const QString shown = m_model->previewPath();
    m_model->add({photo("b.jpg")});
    // clear() has to arrive during a build, or the checks after settle() could not catch a late
    // result bringing the preview back.
    ASSERT_TRUE(m_model->building());
    m_model->clear();
    EXPECT_TRUE(m_model->items().isEmpty());
    EXPECT_FALSE(m_model->notice());
    EXPECT_TRUE(m_model->previewPath().isEmpty());
    EXPECT_EQ(m_model->pageCount(), 0);
    EXPECT_FALSE(m_model->building());
    settle();
    EXPECT_TRUE(m_model->previewPath().isEmpty());
    EXPECT_EQ(m_model->pageCount(), 0);
    // The outdated build's file is gone; the file shown before stays in the folder.
    EXPECT_EQ(layoutFiles(), QStringList{QFileInfo(shown).fileName()});

    m_model->add({photo("c.jpg")});
    const QUuid id = m_model->items().first().id;
    // Removing the last entry drops the preview and the build just as clear() does, but keeps the
    // notice.
    m_model->remove(id);
    EXPECT_TRUE(m_model->previewPath().isEmpty());
    EXPECT_FALSE(m_model->building());
    EXPECT_EQ(m_model->notice(), "1\u00a0ajouté"); // removing leaves the notice
    settle();
    EXPECT_TRUE(m_model->previewPath().isEmpty());
}

TEST_F(PrintModelTest, MovingEntries) {
    m_model->add({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
    settle();
    const QStringList before = paths();
    // An unchanged count shows that a move which does nothing asks for no new build. Both ends and
    // an unlisted id are tried.
    const qint64 requests = m_model->requests();
    m_model->move(m_model->items().first(), -1);
    m_model->move(m_model->items().last(), +1);
    m_model->move(PrintItem{QUuid::createUuid(), before[0]}, 1); // not listed: same path, other id
    EXPECT_EQ(paths(), before);
    EXPECT_EQ(m_model->requests(), requests);
    EXPECT_FALSE(m_model->building());

    m_model->move(m_model->items().first(), 1);
    EXPECT_EQ(paths(), (QStringList{before[1], before[0], before[2]}));
    EXPECT_TRUE(m_model->building());
    // A move swaps two entries instead of shifting those between. Calling the first order a, b, c,
    // the list is now b, a, c, and moving c by -2 exchanges it with b, giving c, a, b. Taking it
    // out and reinserting it would give c, b, a.
    m_model->move(m_model->items().last(), -2);
    EXPECT_EQ(paths(), (QStringList{before[2], before[0], before[1]}));
}

TEST_F(PrintModelTest, NothingThatCanBeLaidOutGivesNoPreview) {
    // Opening for writing creates an empty file. Its extension gets it into the list and counted
    // as added; only the build finds it unreadable and replaces the notice.
    QFile(m_dir.filePath("broken.pdf")).open(QIODevice::WriteOnly);
    m_model->add({m_dir.filePath("broken.pdf")});
    EXPECT_EQ(m_model->notice(), "1\u00a0ajouté");
    settle();
    EXPECT_TRUE(m_model->previewPath().isEmpty());
    EXPECT_EQ(m_model->pageCount(), 0);
    EXPECT_FALSE(m_model->building());
    EXPECT_TRUE(layoutFiles().isEmpty());
    EXPECT_EQ(m_model->notice(), UnreadFiles::sentence({"broken.pdf"}));
    EXPECT_TRUE(m_model->noticeIsFailure());
}

// The page names the files it could not draw rather than count them as added, and forgets them
// once they are gone from the list.
TEST_F(PrintModelTest, FilesThatCannotBeDrawnAreNamed) {
    const QString damaged = m_dir.createFile("IMG_0001.HEIC", QByteArray(64, 'x'));
    // One drawable file is enough to get a layout, in which the damaged one still takes a sheet.
    // Alone, as in the test above, it gives none.
    m_model->add({photo("a.jpg"), damaged});
    settle();
    EXPECT_EQ(m_model->pageCount(), 2); // a sheet for each, the second saying what it lacks
    EXPECT_EQ(m_model->unread(), QList<UnreadFiles::File>{{"IMG_0001.HEIC"}});
    ASSERT_TRUE(m_model->notice());
    EXPECT_TRUE(m_model->notice()->contains("IMG_0001.HEIC")) << m_model->notice()->toStdString();
    EXPECT_TRUE(m_model->noticeIsFailure());

    m_model->remove(m_model->items().last().id);
    settle();
    EXPECT_TRUE(m_model->unread().isEmpty());
    EXPECT_FALSE(m_model->notice());
}

TEST_F(PrintModelTest, ChoosingRemembersTheFolder) {
    const QString a = photo("chosen/a.jpg");
    m_model->addChosen({a});
    EXPECT_EQ(paths(), QStringList{a});
    EXPECT_EQ(Settings::stringValue("lastPickedFolder"), QFileInfo(a).absolutePath());
    m_model->addChosen({}); // a cancelled panel
    EXPECT_EQ(paths(), QStringList{a});
}

TEST_F(PrintModelTest, ImportingLibraryPhotosSkipsVideos) {
    const QString pictures = Paths::pictures();
    // Assets carry paths relative to the pictures folder, so the file is created under the same
    // relative path.
    PrintFixtures::jpeg(QDir(pictures).filePath("Trip/IMG_0001.jpg"), {40, 30}, Qt::red);
    const PhotoAsset video{"Trip/clip.mp4", PhotoMediaType::video, QDateTime::currentDateTime(), 3};
    const PhotoAsset photoAsset{"Trip/IMG_0001.jpg", PhotoMediaType::image, QDateTime::currentDateTime(), 0};

    QStringList notices;
    // Declared after notices and so destroyed first. TearDown() still processes events, and a live
    // connection would then write to a list that is gone.
    QObject listener; // the connection ends with this test
    QObject::connect(m_model.get(), &PrintModel::changed, &listener, [&] {
        // The signal can come several times with the same notice, so only a text that differs from
        // the last is kept.
        if (m_model->notice() && (notices.isEmpty() || notices.last() != *m_model->notice()))
            notices << *m_model->notice();
    });
    m_model->importAssets({video, photoAsset});
    EXPECT_TRUE(m_model->importing());
    ASSERT_TRUE(waitFor([&] { return !m_model->importing(); }));
    settle();
    // Progress counts places in the whole request: the skipped video holds place 1 without being
    // announced, so the photo is 2 of 2. The final count covers the photo alone.
    EXPECT_EQ(notices, (QStringList{QString::fromUtf8("Préparation 2\u00a0sur 2…"), "1\u00a0ajouté"}));
    ASSERT_EQ(m_model->items().size(), 1);
    const QFileInfo copy(m_model->items().first().path);
    EXPECT_EQ(copy.absolutePath(), QDir(PrintModel::photosFolder()).absolutePath());
    // The prefix gives each import a path of its own, so a second copy of the same photo is not
    // dropped as a duplicate.
    EXPECT_TRUE(copy.fileName().contains(QRegularExpression("^[0-9A-F]{4}-IMG_0001\\.jpg$")))
        << copy.fileName().toStdString();
    EXPECT_EQ(m_model->pageCount(), 1);

    // The same photo again is a new copy, listed anew.
    m_model->importAssets({photoAsset});
    ASSERT_TRUE(waitFor([&] { return !m_model->importing(); }));
    EXPECT_EQ(m_model->items().size(), 2);

    // A video and a file that does not exist leave nothing to add, so the failure text replaces
    // the count and the list stays as it was.
    m_model->importAssets({video, PhotoAsset{"Trip/gone.jpg", PhotoMediaType::image, {}, 0}});
    ASSERT_TRUE(waitFor([&] { return !m_model->importing(); }));
    EXPECT_EQ(m_model->notice(), QString::fromUtf8("Impossible de récupérer ces photos."));
    EXPECT_EQ(m_model->items().size(), 2);
}

// Printing puts each sheet on paper of its own size and orientation, without margins or scaling.
TEST_F(PrintModelTest, PrintsLandscapeSheetsAtTheirOwnSize) {
    m_model->add({photo("wide.jpg", {400, 300}, Qt::blue)});
    settle();
    ASSERT_FALSE(m_model->previewPath().isEmpty());

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = m_dir.filePath("printed.pdf");
    printer.setOutputFileName(printed);
    const auto sheets = Pdf::pages(m_model->previewPath());
    ASSERT_TRUE(sheets && !sheets->isEmpty());
    const auto paper = PDFActions::paperOf(sheets->first());
    ASSERT_TRUE(paper.has_value());
    printer.setFullPage(true);
    printer.setPageLayout(*paper);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // A4 on its side, 297 by 210 mm in points. The tolerance of 1 leaves room for sizes rounded to
    // whole points.
    EXPECT_NEAR(printer.pageLayout().fullRect(QPageLayout::Point).width(), 841.89, 1);
    EXPECT_NEAR(printer.pageLayout().fullRect(QPageLayout::Point).height(), 595.28, 1);
    EXPECT_EQ(printer.pageLayout().margins(), QMarginsF());
    ASSERT_TRUE(PDFActions::printTo(m_model->previewPath(), printer, PDFActions::Placement::ownSize));

    QPdfDocument document;
    ASSERT_EQ(document.load(printed), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), 1);
    EXPECT_NEAR(document.pagePointSize(0).width(), 841.89, 1);
    // The photo fills the height of the sheet between the 18-point margins, as in the layout.
    EXPECT_GE(PrintFixtures::colorAt(printed, 0, {420, 30}).blue(), 250);
    // An opaque white pixel has full blue too, so blue alone cannot tell paper from photo.
    // Multiplied by alpha, the photo gives about 255 * 255 = 65025 and a transparent pixel 0, on
    // either side of the limit of 25500.
    EXPECT_LT(PrintFixtures::colorAt(printed, 0, {420, 8}).blue() * PrintFixtures::colorAt(printed, 0, {420, 8}).alpha(),
              255 * 100);

}

TEST_F(PrintModelTest, SavingReplacesTheChosenFileAndShowsIt) {
    RecordingLauncher launcher;
    const QString target = m_dir.createFile("out/Impression Ferrolin.pdf", "older");
    // The target already has content, so this also shows that a refused save leaves the existing
    // file untouched.
    EXPECT_FALSE(m_model->saveCopy(target)); // nothing to save
    EXPECT_EQ(m_dir.read("out/Impression Ferrolin.pdf"), QByteArray("older"));
    EXPECT_TRUE(launcher.shown.isEmpty());
    m_model->add({photo("a.jpg")});
    settle();
    EXPECT_TRUE(m_model->saveCopy(target));
    QFile preview(m_model->previewPath());
    ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
    // The saved file matches the preview byte for byte, and the preview is still in place to be
    // read after the save.
    EXPECT_EQ(m_dir.read("out/Impression Ferrolin.pdf"), preview.readAll());
    ASSERT_EQ(launcher.shown.size(), 1);
    EXPECT_EQ(launcher.shown.first(), QList<QUrl>{QUrl::fromLocalFile(target)});

    EXPECT_FALSE(m_model->saveCopy({})); // a cancelled panel
    EXPECT_EQ(launcher.shown.size(), 1);
    // A copy that cannot be written says so and shows nothing.
    EXPECT_FALSE(m_model->saveCopy(m_dir.filePath("no/such/folder/x.pdf")));
    EXPECT_EQ(launcher.shown.size(), 1);
    EXPECT_EQ(m_model->notice(), "Impossible d'enregistrer le PDF. Ce dossier ou ce fichier n'existe pas ou plus.");
    EXPECT_TRUE(m_model->noticeIsFailure());
}

} // namespace
