// The light-copy page opened through the window's page registry and driven by object names; its
// renderings in French and German are saved for a person to look at.

#include "lighten/LightenView.h"
#include "lighten/LightenDelegate.h"

#include "../photolibrary/MediaFixtures.h"
#include "../shellshared/Fakes.h"
#include "app/AppPages.h"
#include "platform/Paths.h"
#include "platform/Sharing.h"
#include "platform/SystemSettings.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Used for the labels of the page; call it after changing the language, since the lookup happens
// at once and a string kept from before would be in the old one.
QString text(const char* key, const QStringList& arguments = {}) {
    return Localizer::text(QString::fromUtf8(key), arguments);
}

// A text that depends on a count, the count its only argument.
QString text(const char* key, qint64 count) {
    return Localizer::plural(QString::fromUtf8(key), count, {QString::number(count)});
}

// The page inside a page area like the window's: padded, scrolling, on the window's background.
class PageHost {
public:
    // The area owns the holder, and the holder owns the page through its layout, so destroying the
    // host destroys the page. The width is a parameter because one test needs the narrowest page
    // area.
    explicit PageHost(int width = 980) {
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        auto* holder = new QWidget;
        holder->setAutoFillBackground(true);
        QPalette palette = holder->palette();
        // The holder paints the background itself, so saved pictures show the page on the dark
        // colour of the window instead of a default one.
        palette.setColor(QPalette::Window, QColor(11, 13, 20));
        holder->setPalette(palette);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(40, 46, 40, 32);
        // Built through the registry, as the window does it, with a navigation callback that does
        // nothing: a page that asks to go elsewhere stays here.
        page = AppPages::build(Page::lighten, [](Page) {});
        layout->addWidget(page);
        // The stretch takes the height left over, so the page keeps its natural height at the top
        // instead of being pulled to fill the area.
        layout->addStretch(1);
        area.setWidget(holder);
        area.resize(width, 1400);
        area.show();
        // Lets the event loop deliver the show and layout events; sizes and row positions are not
        // settled before that.
        QTest::qWait(20);
    }
    // Null when the registry built another kind of page, which the first test below checks before
    // the others make use of it.
    LightenView* view() const { return qobject_cast<LightenView*>(page); }
    // Gives null when no widget below the page has that name and type. Callers that use the result
    // at once count on the widget having been built.
    template <class T = QWidget> T* find(const QString& name) const { return page->findChild<T*>(name); }
    // Asks whether the widget would be visible if the page were, so it does not depend on the
    // window being on screen or on scrolling. A name that does not exist counts as not shown.
    bool shown(const QString& name) const { return find(name) && find(name)->isVisibleTo(page); }
    void save(const QString& name) {
        QTest::qWait(30);
        // The holder is brought to the size its content wants and then drawn whole, so the picture
        // also holds what would be scrolled out of sight.
        area.widget()->adjustSize();
        area.widget()->grab().save(QDir(TestEnv::outputFolder()).filePath(name + ".png"));
    }

    QScrollArea area;
    // Belongs to the holder inside `area`; it is not to be deleted here.
    QWidget* page = nullptr;
};

class LightenViewTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(LightenModel::outputFolder()).removeRecursively(); }
    void TearDown() override {
        QDir(LightenModel::outputFolder()).removeRecursively();
        // The language is shared by the whole program, so a test that chose German would otherwise
        // pass it on to the next.
        LanguageStore::shared().setLanguage(AppLanguage::automatic);
    }
    // Names count up from IMG_4200.JPG, which lets tests tell rows apart. A second call in one
    // test would write the same names again, so the tests call it once and divide the list.
    QList<QUrl> photos(int count) {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls << QUrl::fromLocalFile(
                m_dir.createFile(QStringLiteral("IMG_%1.JPG").arg(4200 + i),
                               MediaFixtures::jpeg(MediaFixtures::cornerImage(2400, 1800))));
        return urls;
    }

    TestDir m_dir;
    // As members they are in place before the page is built in the test body. No page or model is
    // handed them; the tests just read what they recorded.
    FakeLauncher m_launcher;
    FakeKeys m_keys;
};

TEST_F(LightenViewTest, OpensEmptyWithWhatsAppChosen) {
    PageHost host;
    ASSERT_TRUE(host.view());
    EXPECT_EQ(host.find<QLabel>("pageTitle")->text(), text("Alléger pour envoyer"));
    EXPECT_TRUE(host.find<QAbstractButton>("target_whatsapp"));
    for (const QString name : {"stripLocationSwitch", "autoLightenSwitch", "convertHeicSwitch"})
        EXPECT_TRUE(host.find<QAbstractButton>(name)->isChecked()) << name.toStdString();
    // What has no use on an empty list is hidden. The button that starts a run is among them for
    // another reason: files are lightened automatically at first, so there is nothing to press.
    for (const QString name : {"lightenButton", "sendSection", "clearListButton", "listCard", "noticeLabel"})
        EXPECT_FALSE(host.shown(name)) << name.toStdString();
    // The label is made of two pieces, the sentence with the used size and then the limit, so the
    // expected text is put together the same way.
    EXPECT_EQ(host.find<QLabel>("budgetLine")->text(),
              text("Dans ta liste\u00a0: %@ sur ", {byteString(0)}) + "20\u00a0Mo");
    // Megabytes are decimal here: a limit of 20 leaves 20,000,000 bytes, not 20 × 1,048,576.
    EXPECT_EQ(host.find<QLabel>("budgetMessage")->text(),
              text("Tu peux encore ajouter %@.", {byteString(20'000'000)}));
    host.save("alleger-empty-fr");
}

TEST_F(LightenViewTest, TargetsBudgetAndLightenButtonFollowTheModel) {
    PageHost host;
    LightenModel* model = host.view()->model();
    host.find<QAbstractButton>("target_telegram")->click();
    EXPECT_EQ(model->target(), LightenTarget::telegram);
    // The limit of 2000 MB is shown in the larger unit once it reaches a thousand.
    EXPECT_TRUE(host.find<QLabel>("budgetLine")->text().endsWith("2\u00a0Go"));
    host.find<QToolButton>("limitMenu")->menu()->actions()[3]->trigger(); // 500
    EXPECT_EQ(model->limitMB(), 500);
    EXPECT_TRUE(host.find<QToolButton>("limitMenu")->text().contains("500\u00a0Mo"));

    // Turning the automatic run off is what makes the button appear; it stays disabled as long as
    // the list has nothing to work on.
    host.find<QAbstractButton>("autoLightenSwitch")->click();
    EXPECT_FALSE(model->autoLighten());
    auto* lighten = host.find<QAbstractButton>("lightenButton");
    EXPECT_TRUE(host.shown("lightenButton"));
    EXPECT_FALSE(lighten->isEnabled());
    EXPECT_EQ(lighten->text(), text("Alléger"));

    model->add(photos(2));
    EXPECT_TRUE(lighten->isEnabled());
    EXPECT_TRUE(host.shown("clearListButton"));
    EXPECT_TRUE(host.shown("listCard"));
    EXPECT_EQ(host.find<QListView>("lightenList")->model()->rowCount(), 2);
    // The list is as high as its rows, 2 × 52 + 4 = 108, so it does not scroll by itself inside
    // the scrolling page.
    EXPECT_EQ(host.find<QListView>("lightenList")->height(), 2 * 52 + 4);
    EXPECT_FALSE(model->running()) << "only the button starts the run";
    lighten->click();
    EXPECT_TRUE(model->running());
    // Checked right after the click, before the event loop turns: the page has to follow the model
    // at once, with the button disabled and the list no longer open to clearing.
    EXPECT_EQ(lighten->text(), text("Allègement en cours…"));
    EXPECT_FALSE(lighten->isEnabled());
    EXPECT_FALSE(host.shown("clearListButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->running(); }, 20000));
    EXPECT_TRUE(host.shown("clearListButton"));
    EXPECT_TRUE(host.shown("sendSection"));
}

TEST_F(LightenViewTest, SendSectionDependsOnTheTarget) {
    PageHost host;
    LightenModel* model = host.view()->model();
    model->add(photos(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->running(); }, 20000));
    EXPECT_TRUE(host.shown("sendSection"));

    m_keys.isTrusted = false;
    host.find<QAbstractButton>("target_whatsapp")->click();
    EXPECT_TRUE(host.shown("sendHelp"));
    // Its settings open only where the desktop has them.
    EXPECT_EQ(host.shown("allowPasteButton"), SystemSettings::available(SystemSettings::Pane::accessibility));
    EXPECT_FALSE(host.shown("telegramShareButton"));
    EXPECT_EQ(host.find<QAbstractButton>("sendButton")->text(), text("Envoyer avec ") + "WhatsApp");
    // Without keys the page asks before the app opens, and hands the answer to the model:
    // "Annuler" opens nothing.
    Alert::setNextAnswersForTesting({SystemSettings::available(SystemSettings::Pane::accessibility) ? 2 : 1});
    // The record of alerts goes on growing, so the test waits for it to pass its size before the
    // click instead of expecting a fixed number.
    const qsizetype asked = Alert::askedForTesting().size();
    host.find<QAbstractButton>("sendButton")->click();
    // The question comes once send() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Alert::askedForTesting().size() > asked; }));
    EXPECT_TRUE(Alert::askedForTesting().last().startsWith(text("Fichiers prêts à coller")));
    EXPECT_TRUE(Alert::askedForTesting().last().contains("WhatsApp"));
    EXPECT_TRUE(m_launcher.launched.isEmpty());
    m_keys.isTrusted = true;
    host.find<QAbstractButton>("target_whatsapp")->click(); // the next redraw asks again
    EXPECT_FALSE(host.shown("allowPasteButton"));

    host.find<QAbstractButton>("target_telegram")->click();
    EXPECT_TRUE(host.shown("sendHelp"));
    EXPECT_FALSE(host.shown("telegramShareButton")) << "no list of share extensions on this desktop";
    // "free" comes last on purpose: it stays selected after the loop, and the send below relies on
    // it.
    for (const char* target : {"target_mail", "target_free"}) {
        host.find<QAbstractButton>(target)->click();
        EXPECT_FALSE(host.shown("sendHelp"));
        EXPECT_FALSE(host.shown("allowPasteButton"));
        EXPECT_FALSE(host.shown("telegramShareButton"));
        EXPECT_TRUE(host.shown("otherAppsButton"));
    }
    host.find<QAbstractButton>("sendButton")->click(); // "free": shown in the file manager
    ASSERT_EQ(m_launcher.shown.size(), 1);
    EXPECT_EQ(m_launcher.shown[0], model->doneURLs());
}

// Messages cannot take files on this desktop: its row is there but disabled, with the reason, and
// the model refuses it, so no copies are made for nothing.
TEST_F(LightenViewTest, MessagesIsDisabledWithItsReason) {
    // States what the test assumes about the desktop. Where messages could be sent, the rest would
    // make no sense, so it stops here.
    ASSERT_FALSE(Sharing::canComposeMessage());
    PageHost host;
    LightenModel* model = host.view()->model();
    auto* messages = host.find<QAbstractButton>("target_messages");
    ASSERT_TRUE(messages);
    EXPECT_FALSE(messages->isEnabled());
    EXPECT_TRUE(host.shown("unavailable_messages"));
    // The label with a reason is built only for a target that cannot be used: for mail it does not
    // exist, which is more than being hidden.
    EXPECT_FALSE(host.find<QWidget>("unavailable_mail"));
    // A click on a disabled button has no effect in Qt, so the model is also asked directly below:
    // it has to refuse by itself, whatever the page does.
    messages->click();
    model->setTarget(LightenTarget::messages);
    EXPECT_EQ(model->target(), LightenTarget::whatsapp);
    EXPECT_TRUE(host.find<QAbstractButton>("target_mail")->isEnabled());
}

TEST_F(LightenViewTest, FolderButtonsOpenAndEmptyTheOutputFolder) {
    PageHost host;
    host.find<QAbstractButton>("openFolderButton")->click();
    // SetUp removed this folder, so the button must create it before opening it.
    EXPECT_TRUE(QFileInfo(LightenModel::outputFolder()).isDir());
    ASSERT_EQ(m_launcher.opened.size(), 1);
    EXPECT_EQ(m_launcher.opened[0], QUrl::fromLocalFile(LightenModel::outputFolder()));

    m_dir.createFile("x.txt", "x");
    // Put there without the model knowing: emptying works on what the folder holds, and the notice
    // at the end counts 1 although the list is empty.
    QFile::copy(m_dir.filePath("x.txt"), QDir(LightenModel::outputFolder()).filePath("x.txt"));
    // The answer has to be prepared before the click, because the alert takes it when it opens.
    Alert::setNextAnswersForTesting({1}); // Annuler
    host.find<QAbstractButton>("clearFolderButton")->click();
    QTest::qWait(20);
    // Cancelling must also lower the flag that asked for the alert; the second click needs to
    // raise it again for a new question to come.
    EXPECT_FALSE(host.view()->model()->showClearFolder());
    EXPECT_TRUE(QFileInfo::exists(QDir(LightenModel::outputFolder()).filePath("x.txt")));
    Alert::setNextAnswersForTesting({0}); // Mettre à la Corbeille
    host.find<QAbstractButton>("clearFolderButton")->click();
    QTest::qWait(20);
    EXPECT_FALSE(QFileInfo::exists(QDir(LightenModel::outputFolder()).filePath("x.txt")));
    EXPECT_EQ(
        host.find<QLabel>("noticeLabel")->text(),
        text("one:%@ fichier allégé mis à la Corbeille.|other:%@ fichiers allégés mis à la Corbeille.", 1));
}

TEST_F(LightenViewTest, BudgetTurnsCoralWhenOver) {
    PageHost host;
    LightenModel* model = host.view()->model();
    model->setAutoLighten(false);
    // One byte over the limit of 20,000,000, the smallest excess there can be, so the message
    // names exactly 1 byte. The automatic run is off, so the file counts with its own size.
    model->add({QUrl::fromLocalFile(m_dir.createFile("gros.bin", QByteArray(20'000'001, 'a')))});
    EXPECT_EQ(
        host.find<QLabel>("budgetMessage")->text(),
        text("Ça dépasse la limite de %@\u00a0: change la limite ou retire des fichiers.", {byteString(1)}));
    // Raising the limit turns the same list from over to under: 50,000,000 - 20,000,001 leaves
    // 29,999,999 bytes.
    model->setLimitMB(50);
    EXPECT_EQ(host.find<QLabel>("budgetMessage")->text(),
              text("Tu peux encore ajouter %@.", {byteString(50'000'000 - 20'000'001)}));
}

TEST_F(LightenViewTest, DropsHighlightTheZoneAndAddTheFiles) {
    PageHost host;
    LightenModel* model = host.view()->model();
    model->setAutoLighten(false);
    auto* catcher = host.find("dropCatcher");
    auto* zone = host.find("dropZone");
    // The widget that receives the drag is not the one that shows the highlight, so the middle of
    // the zone is expressed in the coordinates of the catcher. The zone has to lie inside the
    // catcher for this to work.
    const QPoint inside = zone->mapTo(catcher, zone->rect().center());
    QMimeData data;
    data.setUrls(photos(2));

    // The events are sent by hand, as a real drag would need the window system and a pointer.
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(catcher, &enter);
    EXPECT_TRUE(host.view()->dropping());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(catcher, &leave);
    EXPECT_FALSE(host.view()->dropping());

    QCoreApplication::sendEvent(catcher, &enter);
    QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(catcher, &drop);
    // A drop is not followed by a leave event, so the drop itself has to end the highlight.
    EXPECT_FALSE(host.view()->dropping());
    EXPECT_EQ(model->items().size(), 2);
    EXPECT_EQ(host.find<QLabel>("noticeLabel")->text(), text("one:%@ ajouté|other:%@ ajoutés", 2));
}

TEST_F(LightenViewTest, FilesButtonAsksThePanelAndHandsTheChoiceToTheModel) {
    PageHost host;
    LightenModel* model = host.view()->model();
    model->setAutoLighten(false);
    const QList<QUrl> chosen = photos(2);
    // Two answers for two clicks: first a choice of two files, then an empty list, which is what a
    // cancelled panel gives.
    FileDialog::setNextAnswersForTesting({{chosen[0].toLocalFile(), chosen[1].toLocalFile()}, {}});
    host.find<QAbstractButton>("filesButton")->click();
    EXPECT_EQ(model->items().size(), 2);
    host.find<QAbstractButton>("filesButton")->click(); // cancelled
    EXPECT_EQ(model->items().size(), 2);
}

TEST_F(LightenViewTest, LeavingThePageLetsTheRunFinish) {
    const QList<QUrl> sources = photos(3);
    // Held by pointer so that the page can be destroyed in the middle of the test, while the run
    // goes on.
    auto host = std::make_unique<PageHost>();
    // Becomes null by itself when the model is deleted, which is how both halves are seen: that
    // the model outlives its page, and that it does not stay for good.
    QPointer<LightenModel> model = host->view()->model();
    model->add(sources);
    ASSERT_TRUE(model->running());
    host.reset();
    ASSERT_TRUE(model) << "the run keeps its model";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isNull(); }, 30000)) << "and lets it go once done";
    // The three copies are there, so the model left after finishing its work and not in the middle
    // of it.
    EXPECT_EQ(QDir(LightenModel::outputFolder()).entryList(QDir::Files).size(), 3);
}

TEST_F(LightenViewTest, RowButtonsRemoveAndShow) {
    PageHost host;
    LightenModel* model = host.view()->model();
    model->setAutoLighten(false);
    model->add(photos(2));
    auto* list = host.find<QListView>("lightenList");
    // Rows are painted, not made of widgets, so their buttons are reached by position: the
    // distance is taken from the right edge less 6 points, at a height of 21 points in the row.
    // With 8 the click lands 14 points from the edge.
    const auto click = [&](int row, int fromRight) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // An item view receives its mouse events on the viewport, and visualRect() gives
        // coordinates in it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(rect.right() - 6 - fromRight, rect.top() + 21));
        QTest::qWait(10);
    };
    click(0, 8); // the remove mark
    ASSERT_EQ(model->items().size(), 1);
    // The first row was IMG_4200.JPG, so the file that remains shows that the right one was
    // removed.
    EXPECT_TRUE(model->items()[0].url.endsWith("IMG_4201.JPG"));

    model->run();
    click(0, 8); // no remove mark during the run
    EXPECT_EQ(model->items().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->running(); }, 20000));
    // 16 + 12 + 30 = 58 points, further to the left than the remove mark, which is back now that
    // the run is over.
    click(0, 16 + 12 + 30); // "Afficher"
    ASSERT_EQ(m_launcher.shown.size(), 1);
    EXPECT_EQ(m_launcher.shown[0], model->doneURLs());
}

// Files added and removed come and go as rows: the list is never reset, so the row the keyboard
// is on stays current.
TEST_F(LightenViewTest, AddedAndRemovedFilesAreRowsNotAReset) {
    PageHost host;
    LightenModel* model = host.view()->model();
    model->setAutoLighten(false);
    model->add(photos(3));
    auto* list = host.find<QListView>("lightenList");
    QAbstractItemModel* rows = list->model();
    ASSERT_EQ(rows->rowCount(), 3);
    // Row 2 holds IMG_4202.JPG; the end of the test looks for this file again, not for this
    // number.
    list->setCurrentIndex(rows->index(2, 0));
    // The spies are set up after the first files are in, so they count only the changes made
    // below.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);

    model->add({QUrl::fromLocalFile(m_dir.createFile("later.pdf", "%PDF-1.4\n"))});
    ASSERT_EQ(inserted.size(), 1);
    // The arguments of the signal are the parent, the first row and the last row, so position 1
    // gives where the rows went in: after the three already there.
    EXPECT_EQ(inserted.first().at(1).toInt(), 3);
    EXPECT_EQ(rows->rowCount(), 4);
    EXPECT_EQ(rows->index(3, 0).data().toString(), "later.pdf");

    model->remove(model->items().first().id);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    EXPECT_EQ(rows->rowCount(), 3);
    // Taking away row 0 moves the current row from 2 to 1. After a reset the view would have lost
    // it.
    EXPECT_EQ(list->currentIndex().row(), 1) << "the current row follows its file";
    EXPECT_EQ(list->currentIndex().data().toString(), "IMG_4202.JPG");
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(LightenViewTest, PhotosButtonSaysWhenItemsAreBeingFetched) {
    PageHost host;
    QDir(Paths::pictures()).mkpath(".");
    QFile file(QDir(Paths::pictures()).filePath("IMG_9.JPG"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MediaFixtures::jpeg(MediaFixtures::cornerImage(100, 80)));
    file.close();
    LightenModel* model = host.view()->model();
    model->importAssets({PhotoAsset{"IMG_9.JPG", PhotoMediaType::image, {}, 0}});
    // Read before the event loop turns, so the fetch cannot have finished and the button must
    // already show it.
    EXPECT_EQ(host.find<QAbstractButton>("photosButton")->text(), text("Préparation…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->importing(); }, 10000));
    EXPECT_EQ(host.find<QAbstractButton>("photosButton")->text(), text("Choisir dans Images"));
    // The automatic run is on, so the fetched file is lightened too. A model with work to do
    // outlives its page, so leaving now would let it write into the output folder while TearDown
    // removes it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->running(); }, 10000));
}

// A page with a realistic list: copies made, one failure, some waiting.
void renderFilled(const QString& name, const QList<QUrl>& sources, const QUrl& broken) {
    // Built anew on each call, so that the page takes the language set by the caller.
    PageHost host;
    LightenModel* model = host.view()->model();
    // Needs five sources: the first three and the broken file go through the automatic run and
    // give three finished rows and a failed one.
    model->add(sources.mid(0, 3) + QList<QUrl>{broken});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->running(); }, 30000));
    // Has to come between the two additions: with the automatic run off, the last two files stay
    // waiting, which is the third state the picture should show.
    model->setAutoLighten(false);
    model->add(sources.mid(3));
    using State = LightenItem::State;
    QList<State> states;
    for (const LightenItem& item : model->items())
        states << item.state;
    EXPECT_EQ(states, (QList<State>{State::done, State::done, State::done, State::failed, State::waiting,
                                    State::waiting}));
    EXPECT_EQ(host.find<QListView>("lightenList")->model()->rowCount(), 6);
    EXPECT_EQ(host.find<QLabel>("pageTitle")->text(), text("Alléger pour envoyer"));
    host.save(name);
}

TEST_F(LightenViewTest, RendersInFrenchAndGerman) {
    const QList<QUrl> sources = photos(5);
    // It has the extension of a PDF but not the content, so its copy fails. The long name with an
    // accent also fills the row in the picture.
    const QUrl broken =
        QUrl::fromLocalFile(m_dir.createFile("Scan du contrat de location signé.pdf", "pas un PDF"));
    renderFilled("alleger-list-fr", sources, broken);
    // The same sources are lightened a second time; without the copies of the first round, both
    // rounds start from the same state.
    QDir(LightenModel::outputFolder()).removeRecursively();
    LanguageStore::shared().setLanguage(AppLanguage::de);
    renderFilled("alleger-list-de", sources, broken);
    // A new page starts with an empty list: what the earlier page held is not carried over to it.
    PageHost empty;
    EXPECT_EQ(empty.find<QListView>("lightenList")->model()->rowCount(), 0);
    // Written out in German instead of looked up, so a missing translation cannot match itself.
    EXPECT_EQ(empty.find<QLabel>("pageTitle")->text(), QString::fromUtf8("Verkleinern zum Senden"));
    empty.save("alleger-empty-de");
}

// Run without modules (see ferrolin_test): each light copy that needs a missing part fails with
// the row saying which part, in the interface language; a file that needs none is still copied.
class WithoutModules : public LightenViewTest {};

// Each row shows its whole sentence at the smallest window (its page area 775 points wide), on
// as many lines as it takes.
TEST_F(WithoutModules, EachRowSaysWhichPartIsMissing) {
    // The three files hold the same plain word, so the extension is what decides which part is
    // named as missing.
    const struct {
        const char* name;
        Unavailable::Part part;
    } cases[] = {
        {"IMG_4200.JPG", Unavailable::Part::pictures},
        {"IMG_4201.MOV", Unavailable::Part::videos},
        {"Contrat.pdf", Unavailable::Part::pdfPages},
    };
    QList<QUrl> sources;
    for (const auto& c : cases)
        sources << QUrl::fromLocalFile(m_dir.createFile(QString::fromLatin1(c.name), "contenu"));
    // The fourth file needs no part and must still be copied, which shows that the failures above
    // it are not those of the whole run.
    sources << QUrl::fromLocalFile(m_dir.createFile(QStringLiteral("notes.txt"), "notes"));
    // Three languages because the sentences differ in length, and it is their length that the
    // layout checks below put to the test.
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::de, AppLanguage::ru}) {
        const std::string code = AppLanguages::rawValue(language).toStdString();
        LanguageStore::shared().setLanguage(language);
        PageHost host(775);
        LightenModel* model = host.view()->model();
        model->add(sources);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->running(); }, 30000));
        ASSERT_EQ(model->items().size(), 4);
        for (qsizetype i = 0; i < 3; ++i) {
            const auto& item = model->items()[i];
            EXPECT_EQ(item.state, LightenItem::State::failed) << cases[i].name;
            // The expected sentence is built while the same language is in force as during the
            // run, since the item keeps the text it was given.
            EXPECT_EQ(item.failure, MissingPart::sentence(cases[i].part)) << cases[i].name;
        }
        EXPECT_EQ(model->items()[3].state, LightenItem::State::done);
        if (language == AppLanguage::de) {
            EXPECT_TRUE(model->items()[0].failure.contains(QStringLiteral("Installiere Ferrolin neu")));
        }
        host.save(QStringLiteral("alleger-sans-modules-") + AppLanguages::rawValue(language));

        auto* list = host.find<QListView>("lightenList");
        // The cast is not checked while running: it holds as long as the list uses this delegate
        // for its rows, and a change there has to be followed here.
        auto* delegate = static_cast<LightenDelegate*>(list->itemDelegate());
        int bottom = 0;
        for (int row = 0; row < 4; ++row) {
            const QRect item = list->visualRect(list->model()->index(row, 0));
            // The bottom of a QRect is its last line inside, top + height - 1, so rows that touch
            // give a top one greater than the bottom before it.
            EXPECT_GE(item.top(), bottom) << code << " row " << row << " overlaps the one above";
            bottom = item.bottom();
            // The last row is the finished copy and has no sentence to measure; for it, the
            // overlap check is the only one.
            if (row == 3)
                break;
            const QString failure = model->items()[row].failure;
            const QRect room = delegate->failureRect(item, model->items()[row]);
            // Measures the sentence wrapped to the width the delegate gives it. The result may be
            // higher than the room passed in, and the comparison below then fails instead of the
            // text being cut without notice.
            const QRect needed = QFontMetrics(LightenDelegate::failureFont())
                                     .boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, failure);
            // The row must lie within the visible part of the list, as a sentence that fits its
            // row is no help when the row itself is scrolled away.
            EXPECT_TRUE(list->viewport()->rect().contains(item)) << code << " row " << row << " is out of sight";
            EXPECT_TRUE(item.contains(room) && room.contains(needed))
                << code << " row " << row << ": the sentence needs " << needed.height() << " points, it has "
                << room.height() << " in a row of " << item.height();
            // The sentence must take more than one line. If it fitted on one, the test would pass
            // without having tried the wrapping it is there for.
            EXPECT_GT(needed.height(), QFontMetrics(LightenDelegate::failureFont()).height())
                << code << " row " << row << " is not narrow enough to wrap";
        }
        // The next language lightens the same files again and should find the folder as empty as
        // the first one did.
        QDir(LightenModel::outputFolder()).removeRecursively();
    }
}

} // namespace
