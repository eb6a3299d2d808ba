/*
 * Drives the print page through its real widgets: each page test creates a view, acts on controls
 * found by object name or on the model, then compares labels, rows, files and the model's request
 * count. Builds and imports go on after the call that started them, so results of a build are read
 * only once the fixture's settling helper has run the event loop. File panels, the print dialog
 * and alerts are answered from queues filled beforehand. The language and the launcher are shared
 * by the whole process, so tests that set them put them back at their end.
 */
#include "PrintFixtures.h"

#include "app/AppPages.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "print/PrintModel.h"
#include "print/PrintView.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "shell/look/NeonCard.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "shell/shared/DropCatcher.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/PDFActions.h"
#include "shell/shared/PDFPreview.h"
#include "shell/shared/PhotoGridModel.h"
#include "shell/shared/PhotoGridPicker.h"
#include "support/PanelProbe.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// GoogleTest makes a new fixture object for each test, so files made under m_dir belong to one
// test alone, and names such as a.jpg can be used again in the next.
class PrintViewTest : public ::testing::Test {
protected:
    // The working folder does not depend on any one view, so layouts left by an earlier test would
    // still lie there; it is emptied before the test creates its page.
    void SetUp() override {
        FerrolinApp::setUpLook();
        QDir(PrintModel::workingFolder()).removeRecursively();
    }
    // An answer that a test queued but never used would otherwise be given to the next test that
    // opens a file panel.
    void TearDown() override { FileDialog::setNextAnswersForTesting({}); }

    // Runs the event loop until the model has no build and no import under way. After 30 seconds
    // it returns without failing, so a stuck build shows up in the expectations that follow the
    // call.
    static void settle(PrintView& view) {
        QElapsedTimer timer;
        timer.start();
        // An import is followed by a build of the files it brought, so waiting for only one of the
        // two could return too early.
        while ((view.model()->runningBuilds() > 0 || view.model()->importing()) && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // processEvents returns at once when nothing is pending; the short sleep keeps the
            // wait from taking a whole processor core away from the work.
            QThread::msleep(2);
        }
        // One more pass delivers what was posted as the last work ended. Deferred deletions need
        // the explicit call, since processEvents leaves them pending here; widgets given to
        // deleteLater would otherwise still be children of the page.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // isVisibleTo looks at the hidden state of the widget and its parents up to root, not at
    // whether root is on screen or the widget is scrolled out of sight. Null therefore means
    // missing or hidden, and the tests use it to say that the page does not show something.
    template <class T = QWidget>
    static T* find(QWidget& root, const QString& name) {
        for (T* widget : root.findChildren<T*>(name))
            if (widget->isVisibleTo(&root))
                return widget;
        return nullptr;
    }
    // Same visibility rule as find, for repeated widgets. The order is that of findChildren, and
    // the tests read it as the order of the rows.
    template <class T = QWidget>
    static QList<T*> all(QWidget& root, const QString& name) {
        QList<T*> result;
        for (T* widget : root.findChildren<T*>(name))
            if (widget->isVisibleTo(&root))
                result << widget;
        return result;
    }
    // A failed assertion here leaves only this helper, and the calling test goes on. click() does
    // nothing on a disabled button, so a click without effect is not an error in itself.
    static void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
    }
    // The marker for a missing or hidden label makes a failed comparison tell it apart from a
    // label that is shown but empty.
    static QString text(QWidget& root, const QString& name) {
        auto* label = find<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<hidden>");
    }
    // Names come from the tool tip, not from the label's own text. Every visible row must have a
    // fileName child, because the result of the lookup is used directly.
    static QStringList rowNames(QWidget& root) {
        QStringList names;
        for (QWidget* row : all(root, "fileRow"))
            names << row->findChild<QWidget*>("fileName")->toolTip();
        return names;
    }
    // Sends the enter event and then the drop straight to the target, with no real drag. The paths
    // need not exist: only their URLs are carried.
    static void drop(QWidget* target, const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        // The events only point to the data and do not own it. sendEvent returns after the event
        // is handled, so the data can go once both have been sent.
        delete data;
        QCoreApplication::processEvents();
    }
    // The name may contain a subfolder, as in chosen/a.jpg. The result is the path to hand to the
    // model or to a drop.
    QString photo(const QString& name, QSize size = {400, 300}, const QColor& color = Qt::red) {
        return PrintFixtures::jpeg(m_dir.filePath(name), size, color);
    }

    TestDir m_dir;
};

// No language is set here, yet French is expected: the test relies on the environment giving
// French and on other tests returning to the automatic language.
TEST_F(PrintViewTest, EmptyPage) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    EXPECT_EQ(text(view, "printTitle"), "Imprimer");
    EXPECT_EQ(text(view, "dropHint"), "Ou glisse des photos et des PDF dans la fenêtre");
    EXPECT_EQ(text(view, "previewPlaceholder"),
              QString::fromUtf8("Ajoute des photos ou des PDF\u00a0: l'aperçu apparaît ici."));
    // Holds both for widgets that were never made and for those that exist but are hidden.
    for (const char* name : {"fileList", "clearListButton", "printNotice", "sheetCount", "buildingIndicator",
                             "printButton", "savePdfButton", "pdfPreview"})
        EXPECT_EQ(find(view, name), nullptr) << name;
    for (const char* card : {"filesCard", "settingsCard"})
        EXPECT_EQ(find<NeonCard>(view, card)->cardRect().width(), 360) << card;
    // The drawn card must line up with the title on the left. cardRect is in the card widget's own
    // coordinates and the title has its own too, so both points are mapped to the view before they
    // are compared.
    EXPECT_EQ(find<NeonCard>(view, "filesCard")->mapTo(&view, find<NeonCard>(view, "filesCard")->cardRect().topLeft()).x(),
              find(view, "printTitle")->mapTo(&view, QPoint(0, 0)).x());

    auto* paper = find<QComboBox>(view, "paperPicker");
    ASSERT_EQ(paper->count(), 7);
    EXPECT_EQ(paper->itemText(0), QString::fromUtf8("A4 (21 × 29,7 cm)"));
    EXPECT_EQ(paper->itemText(6), "Letter (US)");
    QStringList counts;
    for (auto* segment : find(view, "perPagePicker")->findChildren<QAbstractButton*>())
        counts << segment->text();
    EXPECT_EQ(counts, (QStringList{"1", "2", "4", "6", "9"}));
    // The number in a perPagePicker name is the count itself, not the position: perPagePicker9 is
    // used further down, though there are just five segments.
    EXPECT_TRUE(find<QAbstractButton>(view, "perPagePicker1")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>(view, "marginPicker1")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>(view, "orientationPicker0")->isChecked());
    EXPECT_EQ(view.model()->requests(), 0); // nothing is built when the page is shown
}

// The paper picker of a page that goes serves the next one (so that what the style keeps of its
// pictures serves again): it shows the next page's choice and answers that page alone.
TEST_F(PrintViewTest, TheNextPageTakesOverThePaperPicker) {
    // A QPointer turns null if its object is destroyed, so the assertion after the block can tell
    // whether the picker outlived the first page.
    QPointer<QComboBox> first;
    {
        PrintView view;
        view.show();
        first = find<QComboBox>(view, "paperPicker");
        first->setCurrentIndex(3);
        // Work asked for by the new paper choice ends before the page is destroyed.
        settle(view);
    }
    ASSERT_TRUE(first);
    PrintView view;
    view.show();
    auto* picker = find<QComboBox>(view, "paperPicker");
    EXPECT_EQ(picker, first.data());
    ASSERT_EQ(picker->count(), 7);
    // The picker was left at index 3, and must now show what the new page's model holds. The
    // comparison relies on list positions being equal to the PaperSize values.
    EXPECT_EQ(picker->currentIndex(), int(view.model()->settings().paper));
    const qint64 before = view.model()->requests();
    picker->setCurrentIndex(5);
    // Exactly one request: a picker connected twice to this page would cause two.
    EXPECT_EQ(view.model()->requests(), before + 1);
    settle(view);
    EXPECT_EQ(view.model()->settings().paper, PaperSize(5));
}

TEST_F(PrintViewTest, DroppedFilesAreAddedOneByOne) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    auto* catcher = view.findChild<DropCatcher*>("printDropCatcher");
    ASSERT_NE(catcher, nullptr);

    // The enter and leave events are built by hand because the drop helper always goes on to the
    // drop. Leaving must bring the first hint back.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(photo("a.jpg"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(catcher, &enter);
    EXPECT_TRUE(view.isTargeted());
    EXPECT_EQ(text(view, "dropHint"), QString::fromUtf8("Lâche ici pour ajouter"));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(catcher, &leave);
    EXPECT_EQ(text(view, "dropHint"), "Ou glisse des photos et des PDF dans la fenêtre");
    delete data;

    const QString a = photo("a.jpg");
    // The capital extension must still be taken as a PDF, while c.pdf.jpg goes by its last
    // extension and gets the photo icon. notes.txt is never created and is expected to be left
    // out.
    const QString b = PrintFixtures::pdf(m_dir.filePath("B.PDF"), {Qt::green});
    const QString c = photo("c.pdf.jpg");
    drop(catcher, {a, b, c, m_dir.filePath("notes.txt")});
    EXPECT_FALSE(view.isTargeted());
    // Read before settling: rows appear as soon as files are added, without waiting for a layout.
    EXPECT_EQ(rowNames(view), (QStringList{"a.jpg", "B.PDF", "c.pdf.jpg"}));
    // Each file was its own addition: the notice tells of the last one.
    EXPECT_EQ(text(view, "printNotice"), "Rien d'ajouté (seulement photos et PDF).");
    const auto rows = all(view, "fileRow");
    EXPECT_NE(rows[0]->findChild<QWidget*>("photoIcon"), nullptr);
    EXPECT_NE(rows[1]->findChild<QWidget*>("pdfIcon"), nullptr);
    EXPECT_NE(rows[2]->findChild<QWidget*>("photoIcon"), nullptr);
    settle(view);
}

// One row gives 40 and four give 148, so each further row adds (148 - 40) / 3 = 36. Seven rows
// would need 40 + 6 × 36 = 256, but the list stops at 150 and scrolls.
TEST_F(PrintViewTest, ListHeightFollowsTheRows) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    QStringList photos;
    for (int i = 0; i < 7; ++i)
        photos << photo(QString("p%1.jpg").arg(i), {40, 30});
    view.model()->add({photos[0]});
    EXPECT_EQ(find(view, "fileList")->height(), 40);
    // mid(1, 3) adds p1 to p3, which makes four rows; mid(4) then adds p4 to p6, which makes
    // seven.
    view.model()->add(photos.mid(1, 3));
    EXPECT_EQ(find(view, "fileList")->height(), 148);
    view.model()->add(photos.mid(4));
    auto* list = find<QScrollArea>(view, "fileList");
    EXPECT_EQ(list->height(), 150);
    // The scroll bar gets its range when the layout is applied, so events must run before its
    // maximum is read.
    settle(view);
    QCoreApplication::processEvents();
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0); // seven rows scroll
}

TEST_F(PrintViewTest, RowButtonsMoveAndRemove) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    view.model()->add({photo("a.jpg"), photo("b.jpg")});
    settle(view);
    auto rows = all(view, "fileRow");
    const qint64 requests = view.model()->requests();
    // The first row cannot go up nor the last one down: the order stays the same and no new layout
    // is requested.
    click(rows[0]->findChild<QAbstractButton*>("moveUpButton"));
    click(rows[1]->findChild<QAbstractButton*>("moveDownButton"));
    EXPECT_EQ(rowNames(view), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(view.model()->requests(), requests);
    // This is the last use of the row pointers fetched above. After a real move the rows may be
    // replaced, so later steps look them up again.
    click(rows[0]->findChild<QAbstractButton*>("moveDownButton"));
    settle(view);
    EXPECT_EQ(rowNames(view), (QStringList{"b.jpg", "a.jpg"}));

    for (int i = 0; i < 2; ++i) {
        // The first row is fetched anew in each round, because the removal before it changed the
        // list.
        click(all(view, "fileRow").first()->findChild<QAbstractButton*>("removeButton"));
        settle(view);
    }
    EXPECT_TRUE(rowNames(view).isEmpty());
    EXPECT_EQ(find(view, "fileList"), nullptr);
    EXPECT_EQ(text(view, "previewPlaceholder"),
              QString::fromUtf8("Ajoute des photos ou des PDF\u00a0: l'aperçu apparaît ici."));
    EXPECT_EQ(text(view, "printNotice"), "2\u00a0ajoutés"); // the page never clears the notice
}

TEST_F(PrintViewTest, SettingsRebuildOnlyWhenTheyChange) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    view.model()->add({photo("a.jpg")});
    // Checked before any settling, while the build is still under way: the indicator stands in for
    // the sheet count until the layout is ready.
    EXPECT_NE(find(view, "buildingIndicator"), nullptr);
    EXPECT_EQ(find(view, "sheetCount"), nullptr);
    settle(view);
    EXPECT_EQ(find(view, "buildingIndicator"), nullptr);
    EXPECT_EQ(text(view, "sheetCount"), "1\u00a0feuille");
    EXPECT_NE(find(view, "printButton"), nullptr);
    EXPECT_NE(find(view, "savePdfButton"), nullptr);
    EXPECT_EQ(find<PDFPreview>(view, "pdfPreview")->documentPath(), view.model()->previewPath());

    // Requests are counted from here, so the ones made by adding the photo do not matter.
    const qint64 before = view.model()->requests();
    click(find<QAbstractButton>(view, "fillPicker1"));
    EXPECT_EQ(view.model()->requests(), before + 1);
    // A second click on the segment already chosen changes nothing and must not ask for a new
    // layout.
    click(find<QAbstractButton>(view, "fillPicker1"));
    EXPECT_EQ(view.model()->requests(), before + 1);
    click(find<QAbstractButton>(view, "captionsCheck"));
    EXPECT_EQ(view.model()->requests(), before + 2);
    // Its label, which wraps, toggles it too.
    auto* captionsLabel = find<QLabel>(view, "captionsLabel");
    ASSERT_NE(captionsLabel, nullptr);
    EXPECT_TRUE(captionsLabel->wordWrap());
    // The box was switched on just above, so the first click on the label switches it off and the
    // second on again. With the fill choice and the box itself that makes 1 + 1 + 2 = 4 requests.
    for (const bool expected : {false, true}) {
        QTest::mouseClick(captionsLabel, Qt::LeftButton);
        EXPECT_EQ(find<QAbstractButton>(view, "captionsCheck")->isChecked(), expected);
    }
    EXPECT_EQ(view.model()->requests(), before + 4);
    // Four different controls, each moved to a value it did not have, add one request each: 4 + 4
    // = 8.
    find<QComboBox>(view, "paperPicker")->setCurrentIndex(3);
    click(find<QAbstractButton>(view, "perPagePicker9"));
    click(find<QAbstractButton>(view, "marginPicker0"));
    click(find<QAbstractButton>(view, "orientationPicker1"));
    EXPECT_EQ(view.model()->requests(), before + 8);
    settle(view);
    // The two true values are the fill choice and the captions, both left switched on by the
    // clicks above.
    const PrintSettings expected{PaperSize::p10x15, PageOrientation::portrait, 9, true, 0, true};
    EXPECT_EQ(view.model()->settings(), expected);
    QPdfDocument document;
    ASSERT_EQ(document.load(view.model()->previewPath()), QPdfDocument::Error::None);
    // p10x15 is laid out as 4 by 6 inches at 72 points per inch: 4 × 72 = 288 and 6 × 72 = 432.
    // Exactly 10 by 15 cm would be about 283 by 425.
    EXPECT_EQ(document.pagePointSize(0), QSizeF(288, 432));
    EXPECT_EQ(find<PDFPreview>(view, "pdfPreview")->documentPath(), view.model()->previewPath());
}

// "Imprimer…" prints the layout's own pages: here the dialog's "print to file" with the second
// sheet chosen, written while the page stays live.
TEST_F(PrintViewTest, PrintingToAFileWritesTheChosenSheetsOfTheLayout) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    view.model()->add({photo("a.jpg"), photo("b.jpg")});
    settle(view);
    // Two photos at one per sheet give two sheets, so the range chosen below exists.
    ASSERT_EQ(view.model()->pageCount(), 2);
    PDFActions::PrintChoice choice;
    choice.file = m_dir.filePath("imprime.pdf");
    // Page ranges count from 1, while pagePointSize counts from 0: sheet 2 here is page 1 of the
    // layout in the last comparison.
    choice.options.pageRanges = {{2, 2}};
    PDFActions::setNextPrintChoicesForTesting({choice});
    click(find<QAbstractButton>(view, "printButton"));
    // The click can return before the file is written, so the wait keeps the event loop running
    // until it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(choice.file); }, 30000));
    QPdfDocument printed;
    ASSERT_EQ(printed.load(choice.file), QPdfDocument::Error::None);
    EXPECT_EQ(printed.pageCount(), 1);
    QPdfDocument layout;
    ASSERT_EQ(layout.load(view.model()->previewPath()), QPdfDocument::Error::None);
    EXPECT_EQ(printed.pagePointSize(0), layout.pagePointSize(1));
}

TEST_F(PrintViewTest, ABuildWithoutSheetsShowsThePreparingPlaceholder) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    // Opening for writing leaves an empty file. Its extension gets it into the list, but it yields
    // no sheet.
    QFile(m_dir.filePath("broken.pdf")).open(QIODevice::WriteOnly);
    view.model()->add({m_dir.filePath("broken.pdf")});
    settle(view);
    // Nothing is being built any more, yet this text stays: the list is not empty, so the hint to
    // add files would not fit, and there is no sheet to show.
    EXPECT_EQ(text(view, "previewPlaceholder"), QString::fromUtf8("Préparation de l'aperçu…"));
    for (const char* name : {"buildingIndicator", "sheetCount", "printButton", "savePdfButton"})
        EXPECT_EQ(find(view, name), nullptr) << name;
}

TEST_F(PrintViewTest, ChooseButtonHandsThePanelsChoiceToTheModel) {
    PrintView view;
    view.resize(1000, 900);
    view.show();
    const QString a = photo("chosen/a.jpg");
    // Each inner list is the answer to one panel: first a single path, then nothing, which stands
    // for a cancelled panel.
    FileDialog::setNextAnswersForTesting({{a}, {}});
    click(find<QAbstractButton>(view, "chooseFilesButton"));
    ASSERT_EQ(view.model()->items().size(), 1);
    EXPECT_EQ(view.model()->items().first().path, a);
    click(find<QAbstractButton>(view, "chooseFilesButton")); // cancelled
    EXPECT_EQ(view.model()->items().size(), 1);

    // The real panel offers what a layout takes.
    const auto seen = probeNextPanel();
    // Both queued answers are used up by now, so this click opens the real panel, and the probe
    // records it.
    click(find<QAbstractButton>(view, "chooseFilesButton"));
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->nameFilters, PrintModel::openPanelFilters());
    EXPECT_TRUE(seen->nameFilters.first().contains("*.heic"));
    EXPECT_TRUE(seen->nameFilters.first().contains("*.pdf"));
}

TEST_F(PrintViewTest, SaveButtonCopiesTheLayout) {
    // Stands in for the desktop, so that no file manager opens. showItems counts its calls and
    // reports success, since the count is above zero after the first.
    struct : Workspace::Launcher {
        int shown = 0;
        bool startDetached(const QString&, const QStringList&) override { return true; }
        bool openUrl(const QUrl&) override { return true; }
        bool showItems(const QList<QUrl>&) override { return ++shown > 0; }
    } launcher;
    Workspace::setLauncherForTesting(&launcher);
    PrintView view;
    view.resize(1000, 900);
    view.show();
    view.model()->add({photo("a.jpg")});
    settle(view);
    const QString target = m_dir.filePath("saved.pdf");
    FileDialog::setNextAnswersForTesting({{target}});
    click(find<QAbstractButton>(view, "savePdfButton"));
    QPdfDocument document;
    EXPECT_EQ(document.load(target), QPdfDocument::Error::None);
    EXPECT_EQ(launcher.shown, 1);

    // A copy that cannot be written is said in coral, and nothing is shown.
    FileDialog::setNextAnswersForTesting({{m_dir.filePath("no/such/folder/saved.pdf")}});
    click(find<QAbstractButton>(view, "savePdfButton"));
    EXPECT_EQ(text(view, "printNotice"),
              "Impossible d'enregistrer le PDF. Ce dossier ou ce fichier n'existe pas ou plus.");
    EXPECT_EQ(find<QLabel>(view, "printNotice")->palette().color(QPalette::WindowText), Theme::coral);
    // Still the one call from the successful save: the failed copy must not add another.
    EXPECT_EQ(launcher.shown, 1);
    settle(view);
    view.grab().save(TestEnv::outputFolder() + "/print-save-failed-fr.png");
    // The launcher lives on this function's stack, so the pointer to it must be withdrawn before
    // the test returns. The test body uses EXPECT rather than ASSERT, so a failed check does not
    // skip this line.
    Workspace::setLauncherForTesting(nullptr);
}

TEST_F(PrintViewTest, MyPhotosImportsTheTickedLibraryPhotos) {
    // The asset given to the picker below names this file by its path relative to the pictures
    // folder, so the import needs it to be really there.
    PrintFixtures::jpeg(QDir(Paths::pictures()).filePath("Album/IMG_7001.jpg"), {400, 300}, Qt::red);
    PrintView view;
    view.resize(1000, 900);
    view.show();
    click(find<QAbstractButton>(view, "myPhotosButton"));
    EXPECT_TRUE(view.isPickerShown());
    auto* picker = view.findChild<PhotoGridPicker*>();
    ASSERT_NE(picker, nullptr);
    // The assets are handed to the picker directly. The video has no file behind it; both are
    // toggled, and only the photo may end up in the list.
    picker->showAssets({PhotoAsset{"Album/IMG_7001.jpg", PhotoMediaType::image, QDateTime::currentDateTime(), 0},
                        PhotoAsset{"Album/clip.mp4", PhotoMediaType::video, QDateTime::currentDateTime(), 2}});
    picker->gridModel()->toggle(0);
    picker->gridModel()->toggle(1);
    click(picker->findChild<QAbstractButton*>("addButton"));
    settle(view);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view.isPickerShown());
    ASSERT_EQ(all(view, "fileRow").size(), 1);
    // The imported file carries a prefix before its old name, so only the ending is compared.
    EXPECT_TRUE(rowNames(view).first().endsWith("-IMG_7001.jpg")) << rowNames(view).first().toStdString();
    EXPECT_EQ(text(view, "printNotice"), "1\u00a0ajouté");
    EXPECT_EQ(text(view, "sheetCount"), "1\u00a0feuille");
}

TEST_F(PrintViewTest, WindowSwitchBuildsThePage) {
    // The page comes back as a plain pointer and the test takes ownership of it. The cast gives
    // null for any other kind of page.
    std::unique_ptr<QWidget> page(AppPages::build(Page::print, [](Page) {}));
    EXPECT_NE(dynamic_cast<PrintView*>(page.get()), nullptr);
}

// Renderings to look at: the page empty, and with photos, a PDF and a four-up preview, in French
// and in English.
TEST_F(PrintViewTest, Renders) {
    const QStringList files = {
        photo("IMG_2041.jpg", {1200, 900}, QColor("#e07a5f")),
        photo("Vacances-ete-2026-plage-de-Biarritz-coucher-de-soleil.jpg", {900, 1200}, QColor("#3d5a80")),
        photo("IMG_2043.jpg", {1200, 900}, QColor("#81b29a")),
        PrintFixtures::pdf(m_dir.filePath("Facture.pdf"), {QColor("#f2cc8f")}),
    };
    for (AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        // Set before the page is made, so that its texts are created in this language.
        LanguageStore::shared().setLanguage(language);
        const QString suffix = language == AppLanguage::fr ? "fr" : "en";
        {
            PrintView view;
            view.resize(1100, 820);
            view.show();
            QCoreApplication::processEvents();
            // The French sentence is the key, and Localizer returns it in the current language, so
            // the same check serves both rounds.
            EXPECT_EQ(text(view, "previewPlaceholder"),
                      Localizer::text("Ajoute des photos ou des PDF\u00a0: l'aperçu apparaît ici."));
            EXPECT_TRUE(all(view, "fileRow").isEmpty());
            view.grab().save(TestEnv::outputFolder() + "/print-empty-" + suffix + ".png");
        }
        PrintView view;
        view.resize(1100, 1000);
        view.show();
        // Adding comes before the change of settings, so a layout with the earlier settings may
        // already be under way. Settling waits until none is left, and the checks then see four to
        // a sheet.
        view.model()->add(files);
        PrintSettings settings = view.model()->settings();
        settings.perPage = 4;
        settings.captions = true;
        view.model()->setSettings(settings);
        view.model()->refresh();
        settle(view);
        // Four items four to a sheet: one sheet, in the page's language, shown in the preview.
        EXPECT_EQ(all(view, "fileRow").size(), 4);
        EXPECT_EQ(text(view, "sheetCount"),
                  Localizer::plural("one:%@ feuille|other:%@ feuilles", 1, {QStringLiteral("1")}));
        auto* preview = find<PDFPreview>(view, "pdfPreview");
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->documentPath(), view.model()->previewPath());
        EXPECT_EQ(preview->pageCount(), 1);
        // The preview draws its pages in the background: give it time before the picture.
        for (int i = 0; i < 60; ++i) {
            // Sixty rounds of 20 ms make about 1.2 seconds, with events handled in between so that
            // finished drawings can reach the widget.
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        view.grab().save(TestEnv::outputFolder() + "/print-preview-" + suffix + ".png");
    }
    // Other tests expect their texts without choosing a language, so the last one used here must
    // not stay.
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

// The page in the window at its smallest size, in German (longer words).
TEST_F(PrintViewTest, RendersInTheSmallestWindow) {
    // The window gets its pages from this builder, so it is set before the window is made and a
    // section is chosen.
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    LanguageStore::shared().setLanguage(AppLanguage::de);
    {
        RootView root;
        root.resize(1000, 680);
        root.show();
        root.setSection(Page::print);
        QCoreApplication::processEvents();
        // The window owns the page; the cast gives null if the section shows something else.
        auto* view = qobject_cast<PrintView*>(root.pageView());
        ASSERT_NE(view, nullptr);
        view->model()->add({photo("IMG_3001.jpg", {900, 1200}, QColor("#3d5a80")), photo("IMG_3002.jpg")});
        settle(*view);
        for (int i = 0; i < 60; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        root.grab().save(TestEnv::outputFolder() + "/print-window-de.png");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
    Settings::remove("welcomeDone");
}

// Run without modules (see ferrolin_test): the page says which part of the program is missing,
// in the interface language, rather than show no layout.
class WithoutModules : public PrintViewTest {};

TEST_F(WithoutModules, ThePageSaysWhichPartIsMissing) {
    LanguageStore::shared().setLanguage(AppLanguage::it);
    PrintView view;
    view.resize(1000, 900);
    view.show();
    view.model()->add({photo("IMG_0001.JPG")});
    settle(view);
    EXPECT_EQ(text(view, "printNotice"), MissingPart::sentence(Unavailable::Part::pdfPages));
    // The comparison above would also pass if both sides had stayed untranslated; the Italian
    // words prove that the sentence really is in the interface language.
    EXPECT_TRUE(text(view, "printNotice").contains(QStringLiteral("Reinstalla Ferrolin")));
    EXPECT_EQ(view.model()->pageCount(), 0);

    // Where a PDF would be shown, the preview says that showing PDFs is missing.
    PDFPreview preview(QString{});
    auto* note = preview.findChild<QLabel*>("pdfView");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), MissingPart::sentence(Unavailable::Part::pdfView));

    // Printing a PDF says so too, and still ends the job it was asked for.
    Alert::setNextAnswersForTesting({0});
    // The callback writes to this local through a reference, so the test waits for it before going
    // on. It must be called even though the printing fails.
    bool finished = false;
    PDFActions::printPDF(photo("IMG_0001.JPG"), &view, [&finished] { finished = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    // Each alert is recorded as its title, a line break and its message. Comparing the whole list
    // also proves that there was just one.
    EXPECT_EQ(Alert::askedForTesting(),
              QStringList{Localizer::text("Impression impossible") + QLatin1Char('\n') +
                          MissingPart::sentence(Unavailable::Part::pdfPages)});
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

} // namespace
