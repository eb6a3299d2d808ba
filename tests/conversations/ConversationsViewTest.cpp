/*
 * Drives the conversations page as a user would and checks both the widgets, found by object name,
 * and the state of the model behind them. Most tests host the page alone in PageUnderTest; others
 * get it from AppPages::build or inside a whole RootView. Reading, importing and PDF creation
 * finish later, so a test first waits with waitIdle until the model is done, then runs
 * processEvents so the widgets catch up, and then checks. The PDF folder, the chat stores and the
 * interface language are shared by the whole process, and the fixture resets them between tests.
 * Pictures are written to the output folder but compared with nothing.
 */
#include "conversations/ConversationsView.h"

#include "ModelFixtures.h"
#include "app/AppPages.h"
#include "chats/MessagesReader.h"
#include "chatspdf/ConversationPDF.h"
#include "chatsimport/ImportFixtures.h"
#include "conversations/ConversationsModel.h"
#include "conversations/PDFViewerSheet.h"
#include "conversations/SavedListModel.h"
#include "platform/Pasteboard.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/MintButton.h"
#include "shell/look/Theme.h"
#include "shell/shared/FileDialog.h"
#include "shellshared/Fakes.h"
#include "shellshared/Printing.h"
#include "support/PanelProbe.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ModelFixtures;

namespace {

// The page on the window's background, padded as the window pads its pages.
struct PageUnderTest {
    QWidget frame;
    // Belongs to frame once the layout has taken it, so it is never deleted here.
    ConversationsView* view;

    PageUnderTest() {
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, Theme::background);
        palette.setColor(QPalette::WindowText, Theme::text);
        frame.setPalette(palette);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(40, 46, 40, 32);
        view = new ConversationsView;
        layout->addWidget(view);
        frame.resize(900, 1200);
        frame.show();
        settle();
    }
    ConversationsModel& model() const { return *view->model(); }
    template <class T> T* find(const QString& name) const { return view->findChild<T*>(name); }
    // A widget that was never built counts as not shown, so EXPECT_FALSE holds both for a missing
    // widget and for a hidden one. Visibility is asked relative to the page, whatever the state of
    // the window around it.
    bool shown(const QString& name) const {
        auto* widget = find<QWidget>(name);
        return widget && widget->isVisibleTo(view);
    }
    // Sends a real mouse press and release to the middle of the button. Events are run before, so
    // that a pending layout has given the button its final rectangle, and after, so that queued
    // updates have reached the widgets when the caller checks them.
    void click(const QString& name) const {
        auto* button = find<QAbstractButton>(name);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // the failure recorded.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QCoreApplication::processEvents();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
    }
    // Fits the frame to its content at a fixed width of 900, with 600 as the least height: a size
    // hint of 480 gives 900 by 600, one of 1400 gives 900 by 1400. Needed again whenever cards
    // appear or go, or the content is squeezed into the old height.
    void settle() {
        frame.adjustSize();
        frame.resize(900, std::max(frame.sizeHint().height(), 600));
        QCoreApplication::processEvents();
    }
    void save(const QString& name) {
        // The page may have grown since the last resize, and the picture is to show it whole.
        settle();
        frame.grab().save(QDir(TestEnv::outputFolder()).filePath(name));
    }
};

// The stores and the PDF folder are cleared before a test as well as after it, so files left by a
// run that stopped halfway do not change the outcome. The language is put back to French after
// each test but not set before one; tests that compare French words without choosing a language
// rely on that.
class ConversationsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(ConversationPDF::folder()).removeRecursively();
        removeStores();
    }
    void TearDown() override {
        LanguageStore::shared().setLanguage(AppLanguage::fr);
        QDir(ConversationPDF::folder()).removeRecursively();
        removeStores();
    }
};

// A local time on the full hour, noon unless told otherwise; h must lie within 0 to 23 for the
// time to be valid.
QDateTime at(int y, int m, int d, int h = 12) {
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

TEST_F(ConversationsViewTest, TheWindowBuildsThePageForConversations) {
    // build hands over a bare pointer with no parent, so the test takes ownership. It is typed as
    // a plain QWidget, hence the cast to learn which page was made.
    std::unique_ptr<QWidget> page(AppPages::build(::Page::conversations, [](::Page) {}));
    EXPECT_NE(dynamic_cast<ConversationsView*>(page.get()), nullptr);
}

TEST_F(ConversationsViewTest, WithoutADesktopDatabaseTheSourcesOfferTheWaysThatWork) {
    // Empty until the page asks for another page. The callback holds it by reference, so it is
    // declared before the page and outlives it.
    std::optional<::Page> wanted;
    std::unique_ptr<QWidget> page(AppPages::build(::Page::conversations, [&](::Page p) { wanted = p; }));
    auto* view = dynamic_cast<ConversationsView*>(page.get());
    ASSERT_NE(view, nullptr);
    page->resize(900, 900);
    page->show();
    QCoreApplication::processEvents();
    const auto shown = [&](const char* name) {
        auto* widget = view->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(view);
    };
    const auto click = [&](const char* name) {
        auto* button = view->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        // Calls the button's own click instead of sending a mouse event, so its place on the page
        // does not matter.
        button->click();
        QCoreApplication::processEvents();
    };

    // WhatsApp: the exported file and the backups, no reading of a store that is not there.
    EXPECT_FALSE(shown("loadChatsButton"));
    EXPECT_TRUE(shown("chooseFileButton"));
    EXPECT_TRUE(shown("openBackupsButton"));
    click("openBackupsButton");
    // The page does not change pages itself: it calls the function given to build, which here just
    // notes the request.
    EXPECT_EQ(wanted, ::Page::explore);

    // Without this the second check could pass on the value left by the first click.
    wanted.reset();
    click("sourceTab_messages");
    EXPECT_FALSE(shown("loadChatsButton"));
    EXPECT_FALSE(shown("openAppButton"));
    click("openBackupsButton");
    EXPECT_EQ(wanted, ::Page::explore);
    page->grab().save(QDir(TestEnv::outputFolder()).filePath("conversations-messages-nodatabase.png"));
}

TEST_F(ConversationsViewTest, TheWindowShowsThePageFromItsSidebar) {
    FerrolinApp::setUpLook();
    // Set on the class and not on one window, so a single call serves both windows of the loop.
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    TestDir dir;
    dir.createFile("Discussion WhatsApp avec Anne.txt", whatsAppExport());
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::de}) {
        // The language is chosen before the window is built, so its texts are made in that
        // language from the start.
        LanguageStore::shared().setLanguage(language);
        RootView root;
        root.resize(1180, 900);
        root.show();
        root.setSection(::Page::conversations);
        QCoreApplication::processEvents();
        auto* view = dynamic_cast<ConversationsView*>(root.pageView());
        ASSERT_NE(view, nullptr);
        view->model()->openFile(dir.filePath("Discussion WhatsApp avec Anne.txt"));
        // The import runs on after openFile returns; grabbing at once would show the page still at
        // work.
        ASSERT_TRUE(waitIdle(*view->model()));
        QCoreApplication::processEvents();
        root.grab().save(
            QDir(TestEnv::outputFolder())
                .filePath(
                    QStringLiteral("conversations-window-%1.png").arg(AppLanguages::rawValue(language))));
    }
    // The key would otherwise stay set for the tests that follow.
    Settings::remove("welcomeDone");
    // processEvents does not carry out deleteLater requests, and no event loop runs here that
    // would, so the widgets waiting to be deleted are dealt with now and not during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What a zip import left out is named under the result, in the interface language, and a long
// name does not widen the smallest window.
TEST_F(ConversationsViewTest, TheEntriesLeftOutOfAZipAreNamedWithinTheSmallestWindow) {
    FerrolinApp::setUpLook();
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    TestDir dir;
    const QString zip = dir.filePath("WhatsApp Chat - Anne.zip");
    // Four entries, two of which must be reported. The first name is 304 bytes long, more than the
    // 255 that common file systems accept, and "media" comes both as a file and as a folder, which
    // cannot stand side by side on disk. The chat itself is last, so it must still be found after
    // the awkward entries.
    ImportFixtures::makeZip(zip, {{QByteArray(300, 'x') + ".jpg", "jpeg"},
                                  {"media", "file"},
                                  {"media/", ""},
                                  {"_chat.txt", whatsAppExport()}});
    // The number is tied to its noun by a no-break space; an ordinary space in the interface text
    // would fail the comparison.
    const std::pair<AppLanguage, QString> expected[] = {
        {AppLanguage::fr, "2\u00a0éléments de l'archive laissés de côté"},
        {AppLanguage::en, "2\u00a0items of the archive left out"},
    };
    for (const auto& [language, words] : expected) {
        LanguageStore::shared().setLanguage(language);
        RootView root;
        // The tightest case: a label that asked for the full width of its text would push the
        // window beyond this size.
        root.resize(root.minimumSize());
        root.show();
        root.setSection(::Page::conversations);
        QCoreApplication::processEvents();
        auto* view = dynamic_cast<ConversationsView*>(root.pageView());
        ASSERT_NE(view, nullptr);
        view->model()->openFile(zip);
        ASSERT_TRUE(waitIdle(*view->model()));
        QCoreApplication::processEvents();
        auto* status = view->findChild<QLabel*>("statusLine");
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isVisible());
        // Looks for the count within the text, since the line goes on to name the entries.
        EXPECT_TRUE(status->text().contains(words)) << status->text().toStdString();
        EXPECT_EQ(root.size(), root.minimumSize());
        // Turns the label's right edge into window coordinates: a label 500 wide that starts at x
        // 250 ends at 750, which must not exceed the window's width.
        EXPECT_LE(status->mapTo(&root, QPoint(status->width(), 0)).x(), root.width());
        const QString picture = QStringLiteral("conversations-zip-left-out-%1.png");
        // Handling one round of events can post further layout and paint work, so a few rounds run
        // before the picture.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        root.grab().save(
            QDir(TestEnv::outputFolder()).filePath(picture.arg(AppLanguages::rawValue(language))));
    }
    Settings::remove("welcomeDone");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ConversationsViewTest, ChoosingImportsThePanelsAnswer) {
    TestDir dir;
    PageUnderTest page;
    // An answer without any file must start no import, which is why the model is checked straight
    // after the click without waiting.
    FileDialog::setNextAnswersForTesting({{}});
    page.click("chooseFileButton");
    EXPECT_FALSE(page.model().busy());
    FileDialog::setNextAnswersForTesting({{dir.createFile("chat.txt", whatsAppExport())}});
    page.click("chooseFileButton");
    ASSERT_TRUE(waitIdle(page.model()));
    EXPECT_EQ(page.model().rows().size(), 1);
}

TEST_F(ConversationsViewTest, OnePanelTakesAnExportFileFolderOrZip) {
    struct Case {
        ConvSource source;
        QString button, filter;
    };
    for (const Case& c : {Case{ConvSource::whatsapp, "chooseFileButton", "WhatsApp (*.txt *.zip)"},
                          Case{ConvSource::telegram, "chooseFolderButton",
                               "Telegram (result.json *.json *.html *.zip)"}}) {
        // A fresh page for each case, so nothing from the first source carries over to the second.
        PageUnderTest page;
        page.model().setSource(c.source);
        page.settle();
        // Must come before the click: the panel opens while the click is being handled, and the
        // probe has to be ready to record it and cancel it.
        const auto seen = probeNextPanel();
        page.click(c.button);
        ASSERT_TRUE(seen->shown);
        // Files can be picked, and a folder is taken by the confirm button.
        EXPECT_EQ(seen->mode, QFileDialog::ExistingFiles);
        EXPECT_EQ(seen->nameFilters, QStringList{c.filter});
        EXPECT_EQ(seen->confirm, "Ouvrir");
        EXPECT_FALSE(page.model().busy()); // cancelled
    }
}

TEST_F(ConversationsViewTest, AnEmptyPageShowsTheWhatsAppInstructionsAndTheEmptySavedCard) {
    // Nothing is prepared here; the empty state comes from SetUp having removed the stores and the
    // PDF folder.
    PageUnderTest page;
    EXPECT_TRUE(page.shown("conversationsHeader"));
    EXPECT_TRUE(page.shown("sourceCard"));
    EXPECT_FALSE(page.shown("loadChatsButton")) << "no WhatsApp store on this computer";
    EXPECT_TRUE(page.shown("chooseFileButton"));
    EXPECT_TRUE(page.shown("savedEmptyText"));
    EXPECT_FALSE(page.shown("savedList"));
    EXPECT_FALSE(page.shown("listCard"));
    EXPECT_FALSE(page.shown("resultCard"));
    EXPECT_FALSE(page.shown("statusLine"));
    EXPECT_FALSE(page.shown("errorLine"));

    page.click("sourceTab_telegram");
    EXPECT_EQ(page.model().source(), ConvSource::telegram);
    EXPECT_TRUE(page.shown("importTelegramButton"));
    EXPECT_TRUE(page.shown("captureButton"));
    EXPECT_TRUE(page.shown("pasteButton"));
    page.click("sourceTab_messages");
    EXPECT_FALSE(page.shown("loadChatsButton"));
    EXPECT_FALSE(page.shown("chooseFileButton"));
}

TEST_F(ConversationsViewTest, ADatabaseGoneBeforeItsReadingSaysSoWithoutASettingsButton) {
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        // The reading button is there only while the database is.
        QDir().mkpath(QFileInfo(MessagesReader::defaultLocation()).path());
        QFile database(MessagesReader::defaultLocation());
        // The file stays empty: its presence is enough for the button to appear, since its content
        // is not read until loading starts.
        ASSERT_TRUE(database.open(QIODevice::WriteOnly));
        database.close();
        PageUnderTest page;
        page.click("sourceTab_messages");
        EXPECT_TRUE(page.shown("loadChatsButton"));
        EXPECT_TRUE(page.shown("openAppButton"));
        // The file disappears while the page still offers the button. Loading then has to end in
        // an error line, and the card has to drop the button.
        removeStores();
        page.model().loadChats();
        ASSERT_TRUE(waitIdle(page.model()));
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.shown("errorLine"));
        EXPECT_FALSE(page.shown("loadChatsButton")) << "the card follows the database";
        EXPECT_FALSE(page.shown("accessibilityButton"));
        page.save(QStringLiteral("conversations-noaccess-%1.png").arg(AppLanguages::rawValue(language)));
    }
}

TEST_F(ConversationsViewTest, ADroppedExportIsImportedAndOnlyTheFirstOfSeveral) {
    TestDir dir;
    const QString first = dir.createFile("a/result.json", telegramExport("Anne", {at(2025, 3, 1)}));
    const QString second = dir.createFile("b.txt", whatsAppExport());
    PageUnderTest page;
    auto* catcher = page.find<QWidget>("conversationsDropCatcher");
    // The events below keep just a pointer to this data, so it must live until the last of them
    // has been sent.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});

    // Enter and drop are sent by hand to the widget that catches them, so no real drag by the
    // window system is needed. Entering raises the dropping state and the drop ends it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(catcher, &enter);
    EXPECT_TRUE(page.view->dropping());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(catcher, &drop);
    EXPECT_FALSE(page.view->dropping());
    ASSERT_TRUE(waitIdle(page.model()));
    ASSERT_EQ(page.model().rows().size(), 1);
    // The title tells which file was taken: the first is a Telegram export, the second a WhatsApp
    // one. It also shows that a Telegram export is accepted while the page is still on the source
    // it opens with.
    EXPECT_EQ(page.model().rows()[0].title, "Telegram\u00a0: Anne");

    // With Messages chosen a drop changes nothing.
    page.click("sourceTab_messages");
    QDragEnterEvent again(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(catcher, &again);
    QDropEvent dropAgain(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(catcher, &dropAgain);
    // Checked at once, because an import that had been started would show as busy here.
    EXPECT_FALSE(page.model().busy());
    // The row from the first drop went when the source changed, so an empty list means that the
    // second drop added nothing.
    EXPECT_TRUE(page.model().rows().isEmpty());
}

TEST_F(ConversationsViewTest, ClickingTheHighlightedSourceClearsTheList) {
    PageUnderTest page;
    Pasteboard::setText("Un message copié");
    page.click("sourceTab_telegram");
    page.click("pasteButton");
    // No waitIdle is needed: the pasted text is in the list by the time click returns.
    EXPECT_TRUE(page.shown("listCard"));
    EXPECT_TRUE(page.shown("statusLine"));
    // The tab is already the chosen one, so this click does not change the source; it empties the
    // list and takes the status line with it.
    page.click("sourceTab_telegram");
    EXPECT_FALSE(page.shown("listCard"));
    EXPECT_FALSE(page.shown("statusLine"));
}

TEST_F(ConversationsViewTest, TheListSearchesAndSelectsAndOffersToSaveAll) {
    QList<Chat> chats;
    const QStringList names{"Anne Martin", "Marc", "Léa", "Famille", "Club de foot", "Paul"};
    // Ids run from 1 to 6. The later of each chat's two dates falls on 10, 9, 8, 7, 6 and 6 March,
    // so Marc, with id 2, is second both as written and by latest date, and the click on row 1
    // below finds him there.
    for (int i = 0; i < names.size(); ++i)
        chats << Chat{i + 1, names[i], {at(2025, 3, 1 + i), at(2025, 3, 10 - i)}};
    writeWhatsAppStore(chats);
    PageUnderTest page;
    page.click("loadChatsButton");
    ASSERT_TRUE(waitIdle(page.model()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.shown("listCard"));
    EXPECT_TRUE(page.shown("searchField"));
    auto* list = page.find<QListView>("chatList");
    EXPECT_EQ(list->model()->rowCount(), 6);
    // Six rows get 220 pixels, while the single row left by the search below gets 54. Six times 54
    // would be 324, so the height does not simply grow with the rows.
    EXPECT_EQ(list->height(), 220);
    EXPECT_FALSE(page.shown("selectedConversation"));

    // A click selects; the block offers the PDF and the run over all six.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(page.model().selectedID(), "2");
    EXPECT_TRUE(page.shown("selectedConversation"));
    EXPECT_EQ(page.find<QAbstractButton>("saveAllButton")->text(),
              "Enregistrer toutes les conversations (6)");
    EXPECT_FALSE(page.shown("fromDate"));
    auto* periodSwitch = page.find<QAbstractButton>("periodSwitch");
    // Clicked 12 pixels from the left edge at mid-height, and not in the centre as page.click
    // would do.
    QTest::mouseClick(periodSwitch, Qt::LeftButton, {}, QPoint(12, periodSwitch->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.model().useRange());
    EXPECT_TRUE(page.shown("fromDate"));

    // The search hides rows but not the selected block.
    QTest::keyClicks(page.find<QLineEdit>("searchField"), "anne");
    EXPECT_EQ(page.model().search(), "anne");
    // "anne" finds "Anne Martin" and none of the other five, so case is ignored.
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->height(), 54);
    // The selected chat is Marc, whose row the search has just hidden, so the block does not
    // depend on the row being in view.
    EXPECT_TRUE(page.shown("selectedConversation"));
    page.save("conversations-list-fr.png");
}

TEST_F(ConversationsViewTest, ASearchInForceStaysInSightOverAShortList) {
    QList<Chat> chats;
    // Eight chats make a list long enough for the search field to be offered; the Telegram account
    // that follows has two.
    for (int i = 0; i < 8; ++i)
        chats << Chat{i + 1, QStringLiteral("Contact %1").arg(i), {at(2025, 3, 1 + i)}};
    writeWhatsAppStore(chats);
    TestDir dir;
    const QString account = dir.createFile("export/result.json", telegramAccountExport());
    PageUnderTest page;
    page.model().loadChats();
    ASSERT_TRUE(waitIdle(page.model()));
    QCoreApplication::processEvents();
    QTest::keyClicks(page.find<QLineEdit>("searchField"), "ane");

    // Another source with two conversations, none of them matching.
    page.click("sourceTab_telegram");
    page.model().openFile(account);
    ASSERT_TRUE(waitIdle(page.model()));
    QCoreApplication::processEvents();
    ASSERT_EQ(page.model().rows().size(), 2);
    EXPECT_EQ(page.find<QListView>("chatList")->model()->rowCount(), 0);
    // If the field went away with the long list, the user would face an empty list with no means
    // of lifting the filter. The steps below type into it, so the test stops here when it is
    // missing.
    ASSERT_TRUE(page.shown("searchField"));
    EXPECT_EQ(page.find<QLineEdit>("searchField")->text(), "ane");
    // Selecting everything first lets one Backspace clear the whole search, after which both
    // conversations must return.
    page.find<QLineEdit>("searchField")->selectAll();
    QTest::keyClick(page.find<QLineEdit>("searchField"), Qt::Key_Backspace);
    EXPECT_EQ(page.find<QListView>("chatList")->model()->rowCount(), 2);
}

TEST_F(ConversationsViewTest, AButtonThatStartsWorkOutlivesItsClick) {
    writeWhatsAppStore({{1, "Anne", {at(2025, 3, 1)}}});
    PageUnderTest page;
    // A QPointer turns null when its widget is deleted. Looking the button up again by name would
    // also find a rebuilt one, so this pointer is what proves that the same button is still there.
    QPointer<QAbstractButton> load = page.find<QAbstractButton>("loadChatsButton");
    page.click("loadChatsButton");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->text(), "Lecture…");
    ASSERT_TRUE(waitIdle(page.model()));
    QCoreApplication::processEvents();
    // Asked again once the work is over, since the page refreshes at the end too and could replace
    // the button then.
    ASSERT_TRUE(load);
    EXPECT_EQ(load->text(), "Lire mes conversations WhatsApp");
}

// Makes a PDF from an imported export through the page, as a user would.
void createOnePdf(PageUnderTest& page, const TestDir& dir) {
    // The caller must already have put this export into dir.
    page.model().openFile(dir.filePath("Discussion WhatsApp avec Anne.txt"));
    ASSERT_TRUE(waitIdle(page.model()));
    QCoreApplication::processEvents();
    // Nobody has clicked in the list: an import that holds a single conversation selects it by
    // itself.
    ASSERT_TRUE(page.shown("selectedConversation"));
    // Clicked without running the event loop, so the result cannot have come back yet.
    auto* create = page.find<QAbstractButton>("createPdfButton");
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    EXPECT_TRUE(page.model().busy());
    EXPECT_FALSE(create->isEnabled());
    // Compared through Localizer, with the French words as the key, because callers run this in
    // French and in English.
    EXPECT_EQ(create->text(), Localizer::text("Création en cours…"));
    // When the PDF is ready the viewer is open on it, and callers have to close it before they
    // work with the page behind.
    ASSERT_TRUE(waitIdle(page.model()));
    QCoreApplication::processEvents();
}

TEST_F(ConversationsViewTest, CreatingAPdfShowsTheResultTheViewerAndTheSavedList) {
    TestDir dir;
    dir.createFile("Discussion WhatsApp avec Anne.txt", whatsAppExport());
    FakeLauncher launcher;
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        // The PDF of the previous language would otherwise still be listed, and the list's height
        // is checked for a single entry.
        QDir(ConversationPDF::folder()).removeRecursively();
        PageUnderTest page;
        createOnePdf(page, dir);
        EXPECT_TRUE(page.shown("resultCard"));
        EXPECT_EQ(page.find<QLabel>("resultHash")->text(), page.model().resultHash());
        // The hash is given in full, all 64 characters, and not shortened to fit.
        EXPECT_EQ(page.find<QLabel>("resultHash")->text().size(), 64);
        EXPECT_TRUE(page.shown("savedList"));
        EXPECT_FALSE(page.shown("savedEmptyText"));
        EXPECT_EQ(page.find<QWidget>("savedList")->height(), 56);

        auto* sheet = page.view->findChild<PDFViewerSheet*>("pdfViewerSheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        // Lets the event loop run for a moment so the sheet can draw its content before the
        // picture is taken.
        QTest::qWait(100);
        sheet->grab().save(
            QDir(TestEnv::outputFolder())
                .filePath(
                    QStringLiteral("conversations-viewer-%1.png").arg(AppLanguages::rawValue(language))));

        // No share service nor message composer here: both shown disabled, one line says why, and
        // no button leads to share settings this desktop does not have.
        EXPECT_FALSE(sheet->findChild<QWidget*>("viewerMessagesButton")->isEnabled());
        EXPECT_FALSE(sheet->findChild<QWidget*>("viewerShareButton")->isEnabled());
        EXPECT_TRUE(sheet->findChild<QLabel*>("viewerShareNote")->isVisible());
        // The button must not exist at all; a hidden one would fail here.
        EXPECT_EQ(sheet->findChild<QWidget*>("viewerSharingSettingsButton"), nullptr);

        // A send with no WhatsApp installed leaves the file on the clipboard and says so.
        auto* whatsApp = sheet->findChild<QAbstractButton*>("viewerWhatsAppButton");
        QTest::mouseClick(whatsApp, Qt::LeftButton, {}, whatsApp->rect().center());
        // The send does not finish within the click. This runs the event loop until the note is
        // there and gives up after five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.model().sendNote().has_value(); }, 5000));
        // Has to be read before the sheet is closed, because closing empties viewing().
        EXPECT_EQ(Pasteboard::files(), QList<QUrl>{QUrl::fromLocalFile(*page.model().viewing())});
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet->findChild<QLabel*>("viewerSendNote")->isVisible());

        auto* close = sheet->findChild<QAbstractButton*>("viewerCloseButton");
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        // Closing clears the viewed file and the send note together, so the next PDF opened does
        // not start with an old note.
        EXPECT_FALSE(page.model().viewing());
        EXPECT_FALSE(page.model().sendNote());
        EXPECT_FALSE(sheet->isVisible());
        page.save(QStringLiteral("conversations-result-%1.png").arg(AppLanguages::rawValue(language)));
    }
}

TEST_F(ConversationsViewTest, TheSavedListOpensAndTrashesAtOneClick) {
    TestDir dir;
    dir.createFile("Discussion WhatsApp avec Anne.txt", whatsAppExport());
    PageUnderTest page;
    createOnePdf(page, dir);
    // Closes the viewer that creation opened, so the check after the next click can succeed
    // through that click alone.
    page.model().setViewing(std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_EQ(page.model().saved().size(), 1);
    // Copied, because the entry leaves saved() when the file is trashed and the path is still
    // needed afterwards.
    const QString pdf = page.model().saved()[0].url;
    EXPECT_FALSE(SavedListModel::shortName(pdf).startsWith("Conversation - "));

    auto* saved = page.find<SavedListView>("savedList");
    // The row holds two targets, one to open and one to trash. Their rectangles are in viewport
    // coordinates, so the clicks go to the viewport.
    QTest::mouseClick(saved->viewport(), Qt::LeftButton, {}, saved->openRectOf(0).center());
    EXPECT_EQ(page.model().viewing(), pdf);
    page.model().setViewing(std::nullopt);

    QTest::mouseClick(saved->viewport(), Qt::LeftButton, {}, saved->trashRectOf(0).center());
    // Checked right after the click: there is no question to confirm, and both the entry and the
    // file are gone at once.
    EXPECT_TRUE(page.model().saved().isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(page.shown("savedEmptyText"));
    // The result card stays and still names the file.
    EXPECT_TRUE(page.shown("resultCard"));
}

TEST_F(ConversationsViewTest, ALongFileNameKeepsItsStartAndItsEnd) {
    // 15 characters at the front, 6 times 29 in the middle and 21 at the end make 210, far too
    // many for two lines of 300 pixels.
    const QString name =
        "Conversation - " + QString("Famille et amis très proches ").repeated(6) + "- 2025-03-01 0930.pdf";
    ElidedLabel label(name);
    label.setMaxLines(2);
    const QStringList twoLines = label.shownLines(300);
    ASSERT_EQ(twoLines.size(), 2);
    EXPECT_TRUE(twoLines.first().startsWith("Conversation - "));
    EXPECT_TRUE(twoLines.last().endsWith(".pdf"));
    // U+2026 is the ellipsis. With the start on the first line and the extension on the last, the
    // cut has to fall in between.
    EXPECT_TRUE(twoLines.join("").contains(QChar(0x2026)));
    // Short enough: whole, on one line.
    label.setText("Conversation - Anne.pdf");
    // Two is an upper limit: text that fits yields one line and no empty second one.
    EXPECT_EQ(label.shownLines(300), QStringList{"Conversation - Anne.pdf"});
}

TEST_F(ConversationsViewTest, SavedNamesAndInfoFollowTheInterfaceLanguage) {
    EXPECT_EQ(SavedListModel::shortName("/x/Conversation - Anne - 2025-03-01 0930.pdf"),
              "Anne - 2025-03-01 0930");
    // The prefix is matched with its capital letter, so this name keeps it and loses just the
    // folder and the extension.
    EXPECT_EQ(SavedListModel::shortName("/x/conversation - Anne.pdf"), "conversation - Anne");
    // 1,500,000 bytes must read as 1.5 MB, so a megabyte counts as 1,000,000 bytes; with 1,048,576
    // it would come to about 1.4.
    const SavedPDF pdf{"/x/a.pdf", at(2025, 3, 5, 9), 1'500'000};
    LanguageStore::shared().setLanguage(AppLanguage::fr);
    EXPECT_EQ(SavedListModel::info(pdf), "5 mars 2025, 09:00 · 1,5\u00a0Mo");
    // The same value is formatted again after the switch. Month name, decimal sign and unit all
    // change, so the text must be made at each call and not kept from the first.
    LanguageStore::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(SavedListModel::info(pdf), "5 Mar 2025, 09:00 · 1.5\u00a0MB");
}

} // namespace
