// The backup list page and the explorer view, opened in the real window on plain synthetic
// backups and driven by object name; renderings in French and English for a person to look at.

#include "ExplorerFixtures.h"

#include "app/AppPages.h"
#include "explorer/BackupExplorerView.h"
#include "explorer/BackupPhotoGrid.h"
#include "explorer/BackupsView.h"
#include "explorer/ExplorerModel.h"
#include "explorer/RowList.h"
#include "i18n/LanguageStore.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "shell/look/Badge.h"
#include "shell/look/Theme.h"
#include "shell/shared/FileDialog.h"
#include "support/ListKeys.h"
#include "support/PanelProbe.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace ExplorerFixtures;

using namespace WidgetDriver;

namespace {

class NullLauncher : public Workspace::Launcher {
public:
    QList<QUrl> opened;
    bool handlerFound = true;
    bool startDetached(const QString&, const QStringList&) override { return true; }
    bool openUrl(const QUrl& url) override {
        opened << url;
        return handlerFound;
    }
    bool showItems(const QList<QUrl>&) override { return true; }
};

class ExplorerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        resetBackups();
        Workspace::setLauncherForTesting(&m_launcher);
        RootView::setPageBuilder(AppPages::build);
        Settings::setBool("welcomeDone", true);
    }
    void TearDown() override {
        Workspace::setLauncherForTesting(nullptr);
        FileDialog::setNextAnswersForTesting({});
        Settings::remove("welcomeDone");
        settle();
    }
    static void clickRow(QWidget& root, const QString& name) {
        auto* card = find(root, name);
        ASSERT_NE(card, nullptr) << name.toStdString();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        settle();
    }
    static void clickListRow(RowListView* list, int row, int button = -1) {
        ASSERT_NE(list, nullptr);
        const QPoint at = button < 0 ? list->visualRect(list->model()->index(row, 0)).topLeft() + QPoint(30, 12)
                                     : list->buttonRect(row, button).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        settle();
    }

    BackupsView* openPage(RootView& root) {
        root.resize(1100, 1300);
        root.show();
        root.setSection(Page::explore);
        settle();
        return qobject_cast<BackupsView*>(root.pageView());
    }

    static ExplorerModel* waitReady(BackupsView& page) {
        EXPECT_NE(page.explorer(), nullptr);
        if (!page.explorer())
            return nullptr;
        ExplorerModel* model = page.explorer()->model();
        EXPECT_TRUE(waitFor([&] { return model->phase() != ExplorerModel::Phase::loading; }));
        settle();
        return model;
    }

    // The page at the smallest window with the backup `name` open on its files; null when it did
    // not open.
    ExplorerModel* openFilesAtSmallest(RootView& root, BackupsView*& page, const QString& name) {
        page = openPage(root);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        root.resize(root.minimumSize());
        clickRow(*page, "backupRow-" + name);
        ExplorerModel* model = waitReady(*page);
        if (model)
            click(*page, "tabFiles");
        return model;
    }

    // Waits until the folder asked for last is read and shown.
    static bool waitListed(const ExplorerModel& model) {
        const bool listed = waitFor([&] { return !model.listingFolder(); });
        settle();
        return listed;
    }

    NullLauncher m_launcher;
};

TEST_F(ExplorerViewTest, ListsBackupsWithTheirDetailsAndOpensOne) {
    const PhoneBackup plain = write(fullBackup(false), "plain");
    SyntheticBackup locked = fullBackup(true);
    locked.deviceName = "iPad de Jules";
    write(locked, "locked");

    RootView root;
    BackupsView* page = openPage(root);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loaded());
    ASSERT_EQ(page->result().kind(), BackupScan::Kind::found);
    EXPECT_EQ(page->result().backups().size(), 2u);

    QWidget* plainRow = find(*page, "backupRow-plain");
    QWidget* lockedRow = find(*page, "backupRow-locked");
    ASSERT_NE(plainRow, nullptr);
    ASSERT_NE(lockedRow, nullptr);
    EXPECT_EQ(find(*plainRow, "encryptedBadge"), nullptr);
    ASSERT_NE(find<Badge>(*lockedRow, "encryptedBadge"), nullptr);
    EXPECT_EQ(find<Badge>(*lockedRow, "encryptedBadge")->text(), "CHIFFRÉE");

    // The opened backup's content starts at the left edge of the list's, as on every other page.
    QLabel* listTitle = nullptr;
    for (auto* label : page->findChildren<QLabel*>())
        if (label->text() == "Explorer les sauvegardes")
            listTitle = label;
    ASSERT_NE(listTitle, nullptr);
    const QPoint listStart = listTitle->parentWidget()->mapTo(&root, QPoint(0, 0));

    clickRow(*page, "backupRow-plain");
    ExplorerModel* model = waitReady(*page);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->phase(), ExplorerModel::Phase::ready);
    EXPECT_FALSE(find(*page, "backupList"));
    const QWidget* back = find(*page, "explorerBackButton");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->parentWidget()->mapTo(&root, QPoint(0, 0)).x(), listStart.x());
    EXPECT_EQ(text(*page, "explorerDeviceName"), "iPhone de Camille");
    EXPECT_EQ(find<QAbstractButton>(*page, "tabPhotos")->text(), "Photos et vidéos (4)");
    EXPECT_NE(find(*page, "tabConversations"), nullptr);
    EXPECT_EQ(find(*page, "keepPasswordButton"), nullptr); // a plain backup has no password row
    EXPECT_NE(find(*page, "photoBar"), nullptr);

    // Ticking a photo in the grid; the header, the tabs and the bar stay the same widgets, and
    // the focus stays where it was.
    QPointer<QWidget> backButton = find(*page, "explorerBackButton");
    QPointer<QWidget> filesTab = find(*page, "tabFiles");
    QPointer<QWidget> extractAll = find(*page, "extractAllButton");
    ASSERT_TRUE(backButton && filesTab && extractAll);
    auto* grid = find<BackupPhotoGrid>(*page, "photoGrid");
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    settle();
    EXPECT_EQ(model->selected().size(), 1);
    EXPECT_EQ(text(*page, "photoBarText"), "1\u00a0choisie");
    EXPECT_NE(find(*page, "extractSelectionButton"), nullptr);
    filesTab->setFocus();
    click(*page, "clearSelectionButton");
    EXPECT_EQ(text(*page, "photoBarText"), "Aucune photo choisie");
    EXPECT_TRUE(backButton && filesTab && extractAll);
    EXPECT_EQ(root.focusWidget(), filesTab.data());

    // Extracting asks for a folder in the view's panel; cancelled, it starts nothing.
    const auto seen = probeNextPanel();
    click(*page, "extractAllButton");
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->mode, QFileDialog::Directory);
    EXPECT_EQ(seen->confirm, "Extraire ici");
    EXPECT_FALSE(model->busy());

    // Files: a domain, then a folder, then back through the breadcrumb.
    click(*page, "tabFiles");
    EXPECT_EQ(find(*page, "photoBar"), nullptr);
    auto* domains = find<RowListView>(*page, "domainList");
    ASSERT_NE(domains, nullptr);
    clickListRow(domains, 2); // HomeDomain
    EXPECT_EQ(model->domain().value_or(""), "HomeDomain");
    ASSERT_TRUE(waitListed(*model));
    clickListRow(find<RowListView>(*page, "folderList"), 0); // Library
    EXPECT_EQ(model->folder(), QStringList({"Library"}));
    // A crumb that holds the keyboard keeps it while the model changes under it (work in the
    // background tells every few files).
    QPointer<QWidget> crumb = find(*page, "crumb-0");
    ASSERT_NE(crumb, nullptr);
    crumb->setFocus();
    emit model->changed();
    EXPECT_TRUE(crumb);
    EXPECT_EQ(root.focusWidget(), crumb.data());
    click(*page, "crumbDomain");
    EXPECT_TRUE(model->folder().isEmpty());
    click(*page, "crumbCategories");
    EXPECT_FALSE(model->domain());

    // The scratch folder goes with the explorer.
    const QString scratch = QDir(Paths::temporary()).filePath("Ferrolin-sauvegarde-plain");
    EXPECT_TRUE(QFileInfo::exists(scratch));
    click(*page, "explorerBackButton");
    settle();
    EXPECT_EQ(page->explorer(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_NE(find(*page, "backupRow-plain"), nullptr);
}

// The keyboard reaches the photo grid and the category list: the current item moves with the
// arrow keys and wears the ring, Space ticks the current photo, and the page scrolls to keep the
// current row in sight.
TEST_F(ExplorerViewTest, TheGridAndTheListsFollowTheKeyboard) {
    write(fullBackup(false), "plain");
    RootView root;
    BackupsView* page = openPage(root);
    ASSERT_NE(page, nullptr);
    clickRow(*page, "backupRow-plain");
    ExplorerModel* model = waitReady(*page);
    ASSERT_NE(model, nullptr);

    auto* grid = find<BackupPhotoGrid>(*page, "photoGrid");
    ASSERT_NE(grid, nullptr);
    ListKeys::expectKeyMovesTheDrawnItem(grid, "photoGrid", Qt::Key_Right);
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(model->selected(), QSet<QString>{grid->photoModel()->photo(1).id()});
    EXPECT_EQ(text(*page, "photoBarText"), "1\u00a0choisie");
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(model->selected().isEmpty());

    click(*page, "tabFiles");
    auto* domains = find<RowListView>(*page, "domainList");
    ASSERT_NE(domains, nullptr);
    ListKeys::expectKeyMovesTheDrawnItem(domains, "domainList");

}

// A list as tall as its rows never scrolls itself: the keyboard's row is brought into sight by
// the scroll area around it. A list too tall for a widget (past some 300,000 rows) scrolls itself
// within the page, its every row still reachable by the keyboard and the wheel.
TEST_F(ExplorerViewTest, TheRowTheKeyboardReachesScrollsIntoSight) {
    for (const int count : {30, 600'000}) {
        SCOPED_TRACE(count);
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addSpacing(150);
        auto* list = new RowListView(QFont());
        const auto folder = [](int i) {
            RowListRow row;
            row.symbol = "folder";
            row.title = QString("Dossier %1").arg(i);
            return row;
        };
        if (count < 100) {
            QList<RowListRow> rows;
            for (int i = 0; i < count; ++i)
                rows << folder(i);
            list->setRows(rows);
        } else {
            list->setRows(count, folder);
        }
        layout->addWidget(list);
        scroll.setWidget(content);
        scroll.resize(400, 300);
        scroll.show();
        settle();
        EXPECT_EQ(list->scrollsItself(), count > 100'000);
        const auto inSight = [&](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0)).adjusted(0, 0, 0, -RowListView::gap);
            const QRect seen(list->viewport()->mapTo(scroll.viewport(), rect.topLeft()), rect.size());
            return scroll.viewport()->rect().contains(seen) && list->viewport()->rect().contains(rect);
        };
        const int last = count - 1;
        // A long list places its rows a few thousand at a time.
        ASSERT_TRUE(waitFor([&] { return list->visualRect(list->model()->index(last, 0)).isValid(); }));
        ASSERT_FALSE(inSight(last));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_End);
        EXPECT_EQ(list->currentIndex().row(), last);
        EXPECT_TRUE(inSight(last));
        EXPECT_FALSE(inSight(0));
        QTest::keyClick(list, Qt::Key_Home);
        EXPECT_TRUE(inSight(0));
        if (!list->scrollsItself())
            continue;
        // The wheel scrolls the page until the list fills it, then the list, and back up the
        // list to its top before the page.
        const auto wheel = [&](int notches) {
            const QPoint at = list->viewport()->rect().center();
            QWheelEvent event(at, list->viewport()->mapToGlobal(at), {}, {0, notches * 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // As the window system gives it: passed up to the page while ignored.
            QSpontaneKeyEvent::setSpontaneous(&event);
            qApp->notify(list->viewport(), &event);
        };
        scroll.verticalScrollBar()->setValue(0);
        QScrollBar* own = list->verticalScrollBar();
        own->setValue(0);
        for (int i = 0; i < 20 && scroll.verticalScrollBar()->value() < scroll.verticalScrollBar()->maximum(); ++i)
            wheel(-1);
        EXPECT_EQ(scroll.verticalScrollBar()->value(), scroll.verticalScrollBar()->maximum());
        EXPECT_EQ(own->value(), 0);
        wheel(-1);
        EXPECT_GT(own->value(), 0);
        wheel(1);
        EXPECT_EQ(own->value(), 0);
        EXPECT_EQ(scroll.verticalScrollBar()->value(), scroll.verticalScrollBar()->maximum());
        wheel(1);
        EXPECT_LT(scroll.verticalScrollBar()->value(), scroll.verticalScrollBar()->maximum());
    }
}

// A list that scrolls itself and the explorer's page take their height from the page around them,
// which they watch. When the window that is that page closes with them in it, its viewport still
// gets events while the page is only a QWidget any more: reading it as a scroll area then is
// undefined, which the sanitizer build stops on.
TEST_F(ExplorerViewTest, ViewsLetTheirPageGoWhenTheWindowCloses) {
    const PhoneBackup plain = write(fullBackup(false), "plain");
    const auto windowAround = [](QWidget* view) {
        auto* window = new QScrollArea;
        window->setWidgetResizable(true);
        auto* content = new QWidget;
        (new QVBoxLayout(content))->addWidget(view);
        window->setWidget(content);
        window->resize(900, 700);
        window->show();
        return window;
    };
    {
        auto* explorer = new BackupExplorerView(plain, [] {});
        std::unique_ptr<QScrollArea> window(windowAround(explorer));
        settle();
        ASSERT_TRUE(waitFor([&] { return explorer->model()->phase() == ExplorerModel::Phase::ready; }));
        settle();
        const QPointer<BackupExplorerView> gone(explorer);
        window.reset();
        EXPECT_TRUE(gone.isNull());
    }
    {
        auto* list = new RowListView(QFont());
        list->setRows(600'000, [](int i) {
            RowListRow row;
            row.symbol = "doc";
            row.title = QString("Fichier %1").arg(i);
            return row;
        });
        std::unique_ptr<QScrollArea> window(windowAround(list));
        settle();
        ASSERT_TRUE(list->scrollsItself());
        const int listed = list->height();
        window->resize(900, 500);
        settle();
        EXPECT_LT(list->height(), listed) << "it follows its page";
        const QPointer<RowListView> gone(list);
        window.reset();
        EXPECT_TRUE(gone.isNull());
    }
}

// An unencrypted backup has no form to go back to: "Annuler" on its reading card goes back to
// the list, and the reading stops with the explorer.
TEST_F(ExplorerViewTest, CancellingTheReadingGoesBackToTheList) {
    const PhoneBackup plain = write(fullBackup(false), "plain");
    RootView root;
    BackupsView* page = openPage(root);
    ASSERT_NE(page, nullptr);
    page->openBackup(plain); // no event is handled before the click: the reading is still going
    ASSERT_NE(page->explorer(), nullptr);
    ASSERT_EQ(page->explorer()->model()->phase(), ExplorerModel::Phase::loading);
    click(*page, "cancelOpenButton");
    EXPECT_EQ(page->explorer(), nullptr);
    EXPECT_NE(find(*page, "backupRow-plain"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QDir(Paths::temporary()).filePath("Ferrolin-sauvegarde-plain")));
}

TEST_F(ExplorerViewTest, DetailsLineShowsVersionAndDate) {
    // Info.plist rewritten with each combination of version and date.
    const QDateTime when(QDate(2025, 3, 9), QTime(14, 5), Qt::LocalTime);
    const std::vector<std::pair<QVariantMap, QString>> cases{
        {{{"Device Name", "Sans rien"}}, ""},
        {{{"Device Name", "Date seule"}, {"Last Backup Date", when}}, "dernière sauvegarde le "},
        {{{"Device Name", "Les deux"}, {"Product Version", "18.1"}, {"Last Backup Date", when}}, "iOS 18.1 · dernière sauvegarde le "},
    };
    int index = 0;
    for (const auto& [info, start] : cases) {
        const PhoneBackup backup = write(SyntheticBackup(false), QString::number(++index));
        QFile file(QDir(backup.url).filePath("Info.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(PropertyList::toXml(info));
    }
    RootView root;
    BackupsView* page = openPage(root);
    ASSERT_NE(page, nullptr);
    for (int i = 1; i <= 3; ++i) {
        QWidget* row = find(*page, "backupRow-" + QString::number(i));
        ASSERT_NE(row, nullptr);
        const QString details = text(*row, "backupDetails");
        const QString& start = cases[i - 1].second;
        if (start.isEmpty())
            EXPECT_TRUE(details.isEmpty()) << details.toStdString();
        else
            EXPECT_TRUE(details.startsWith(start) && details.contains("2025")) << details.toStdString();
    }
}

TEST_F(ExplorerViewTest, ShowsSixHundredPhotosAtATime) {
    SyntheticBackup many(false);
    for (int i = 0; i < 601; ++i)
        many.files.push_back({.path = QString("Media/DCIM/100APPLE/IMG_%1.JPG").arg(i, 4, 10, QChar('0')),
                              .content = "x",
                              .mtime = QDateTime::fromSecsSinceEpoch(1'600'000'000 + i, Qt::UTC)});
    write(many, "many");
    RootView root;
    BackupsView* page = openPage(root);
    clickRow(*page, "backupRow-many");
    ExplorerModel* model = waitReady(*page);
    ASSERT_NE(model, nullptr);
    auto* grid = find<BackupPhotoGrid>(*page, "photoGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->photoModel()->rowCount(), 600);
    EXPECT_EQ(find<QAbstractButton>(*page, "extractAllButton")->text(), "Tout extraire (601)");
    // The photo bar stays at the bottom of the window, whatever the grid's length.
    auto* bar = find(*page, "photoBar");
    ASSERT_NE(bar, nullptr);
    const QRect barInWindow(bar->mapTo(&root, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(root.rect().contains(barInWindow)) << barInWindow.y() << " in a window of " << root.height();
    EXPECT_GT(barInWindow.bottom(), root.height() - 100);
    // The cells fill the grid's width: no room for one more column is left over.
    const int side = grid->gridSize().width();
    int firstRow = 0;
    while (grid->visualRect(grid->model()->index(firstRow, 0)).top() == grid->visualRect(grid->model()->index(0, 0)).top())
        ++firstRow;
    EXPECT_GE(firstRow, grid->viewport()->width() / (BackupPhotoGrid::minCell + BackupPhotoGrid::spacing));
    EXPECT_LT(grid->viewport()->width() - firstRow * side, side);
    auto* more = find<QAbstractButton>(*page, "showMorePhotosButton");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "Afficher plus (1)");
    more->click();
    settle();
    EXPECT_EQ(grid->photoModel()->rowCount(), 601);
    EXPECT_EQ(find(*page, "showMorePhotosButton"), nullptr);
    // Only the cells in sight asked for their thumbnails; the others were never started.
    EXPECT_LT(model->pendingThumbnails(), 100);
}

TEST_F(ExplorerViewTest, ShowsHelpWhenThereIsNoBackup) {
    RootView root;
    BackupsView* page = openPage(root);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(find(*page, "emptyCard"), nullptr);

    // How a backup is made here: the command in a line that can be selected, and copied in one click.
    auto* command = qobject_cast<QLabel*>(find(*page, "backupCommandText"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->text().startsWith("idevicebackup2 backup --full "));
    EXPECT_TRUE(command->text().endsWith(Paths::mobileSyncBackup()));
    EXPECT_TRUE(command->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(text(*page, "backupCommandCopied"), "<hidden>");
    click(*page, "copyBackupCommandButton");
    EXPECT_EQ(Pasteboard::text(), command->text());
    EXPECT_NE(text(*page, "backupCommandCopied"), "<hidden>");
    // The backup folder opens in the file manager, made first when it is missing.
    QDir(Paths::mobileSyncBackup()).removeRecursively();
    click(*page, "openBackupFolderButton");
    EXPECT_TRUE(QFileInfo(Paths::mobileSyncBackup()).isDir());
    EXPECT_EQ(m_launcher.opened, QList<QUrl>{QUrl::fromLocalFile(Paths::mobileSyncBackup())});
    EXPECT_EQ(text(*page, "backupFolderPath"), "<hidden>");
    // Where no file manager opens it, the page says so and shows where the folder is.
    m_launcher.handlerFound = false;
    click(*page, "openBackupFolderButton");
    EXPECT_EQ(text(*page, "backupFolderPath"), Paths::mobileSyncBackup());
    auto* path = qobject_cast<QLabel*>(find(*page, "backupFolderPath"));
    EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
    m_launcher.handlerFound = true;
    click(*page, "openBackupFolderButton");
    EXPECT_EQ(text(*page, "backupFolderPath"), "<hidden>");
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::ru}) {
        LanguageStore::shared().setLanguage(language);
        RootView window;
        window.resize(1000, 680);
        BackupsView* shown = openPage(window);
        window.resize(1000, 680);
        settle();
        ASSERT_NE(shown, nullptr);
        window.grab().save(TestEnv::outputFolder() + "/backups-empty-" + AppLanguages::rawValue(language) +
                           ".png");
    }
    LanguageStore::shared().setLanguage(AppLanguage::fr);
    // The language change rebuilt the window's page.
    settle();
    page = qobject_cast<BackupsView*>(root.pageView());
    ASSERT_NE(page, nullptr);

    write(fullBackup(false), "new");
    click(*page, "refreshButton");
    settle();
    EXPECT_NE(find(*page, "backupRow-new"), nullptr);
}

TEST_F(ExplorerViewTest, ConversationsTabListsAndSearches) {
    write(fullBackup(false), "plain");
    RootView root;
    BackupsView* page = openPage(root);
    clickRow(*page, "backupRow-plain");
    ExplorerModel* model = waitReady(*page);
    ASSERT_NE(model, nullptr);
    click(*page, "tabConversations");
    ASSERT_TRUE(waitFor([&] { return !model->chatsLoading(); }));
    settle();
    auto* list = find<RowListView>(*page, "chatList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowModel()->rowCount(), 2);
    EXPECT_NE(find(*page, "saveAllChatsButton"), nullptr);
    EXPECT_EQ(find<QAbstractButton>(*page, "saveAllChatsButton")->text(), "Tout enregistrer (2)");
    auto* search = find<QLineEdit>(*page, "chatSearchField");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, "MARTIN");
    settle();
    EXPECT_EQ(list->rowModel()->rowCount(), 1);
    EXPECT_TRUE(list->rowModel()->row(0).subtitle.startsWith("1\u00a0message · dernier le "));
}

// A new backup of the phone written over the open backup: the page says so above the folder it
// shows, in the interface language; rendered at the smallest window.
TEST_F(ExplorerViewTest, SaysWhenANewBackupReplacedTheOpenOne) {
    const QString out = TestEnv::outputFolder();
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        const QString suffix = language == AppLanguage::fr ? "fr" : "en";
        resetBackups();
        const PhoneBackup backup = write(fullBackup(false), "plain");
        RootView root;
        BackupsView* page = nullptr;
        ExplorerModel* model = openFilesAtSmallest(root, page, "plain");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(text(*page, "explorerErrorNotice"), "<hidden>");

        SyntheticBackup next = fullBackup(false);
        next.files.push_back({.domain = "HomeDomain", .path = "Library/Notes/new.db", .content = "new"});
        ASSERT_TRUE(next.writeOver(backup.url));
        clickListRow(find<RowListView>(*page, "domainList"), 2); // HomeDomain
        ASSERT_TRUE(waitListed(*model));
        EXPECT_EQ(
            text(*page, "explorerErrorNotice"),
            language == AppLanguage::fr
                ? "La sauvegarde a changé pendant que Ferrolin la lisait\u00a0: une nouvelle sauvegarde du "
                  "téléphone l'a remplacée. Reviens aux sauvegardes et rouvre-la."
                : "The backup changed while Ferrolin was reading it: a new backup of the phone replaced it. "
                  "Go back to the backups and open it again.");
        EXPECT_EQ(find<RowListView>(*page, "folderList")->model()->rowCount(), 1);
        // The wrapped line of the notice takes the page's layout a few passes.
        settle();
        settle();
        root.grab().save(out + "/explorer-changed-" + suffix + ".png");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

// An extraction where no file came out is said on the error line, in the failure colour, without
// the button that shows the folder (which stays remembered); one where some did keeps both, in the
// success colour. Rendered at the smallest window in French and German.
TEST_F(ExplorerViewTest, AnExtractionWhereNothingCameOutIsShownAsAFailure) {
    const QString out = TestEnv::outputFolder();
    TestDir folders;
    const QString blocked = folders.filePath("blocked");
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly)); // a file where the folder should be made
    const QString open = folders.createFolder("open");
    struct Case {
        AppLanguage language;
        const char* failed;
        const char* partial;
    };
    const Case cases[] = {
        {AppLanguage::fr,
         "0\u00a0fichier extrait · 3\u00a0non écrits (le dossier choisi a refusé l'écriture).",
         "1\u00a0fichier extrait · 1\u00a0impossible (absent de la sauvegarde)."},
        {AppLanguage::de,
         "0\u00a0Dateien extrahiert · 3\u00a0nicht geschrieben (der gewählte Ordner hat das Schreiben "
         "abgelehnt).",
         "1\u00a0Datei extrahiert · 1\u00a0nicht möglich (fehlt im Backup)."},
    };
    const auto colour = [](QWidget& root, const char* name) {
        auto* label = find<QLabel>(root, name);
        return label ? label->palette().color(QPalette::WindowText) : QColor();
    };
    for (const Case& c : cases) {
        LanguageStore::shared().setLanguage(c.language);
        const QString suffix = AppLanguages::rawValue(c.language);
        SCOPED_TRACE(suffix.toStdString());
        resetBackups();
        write(fullBackup(false), "plain");
        RootView root;
        BackupsView* page = nullptr;
        ExplorerModel* model = openFilesAtSmallest(root, page, "plain");
        ASSERT_NE(model, nullptr);
        // Extracts the domain's top folder into the folder the panel answers.
        const auto extractInto = [&](const QString& domain, const QString& folder) {
            model->openDomain(domain);
            EXPECT_TRUE(waitListed(*model));
            FileDialog::setNextAnswersForTesting({{folder}});
            click(*page, "extractFolderButton");
            EXPECT_TRUE(waitFor([&] { return !model->busy(); }));
            settle();
            settle();
        };

        extractInto("HomeDomain", blocked);
        EXPECT_EQ(text(*page, "explorerErrorNotice"), QString::fromUtf8(c.failed));
        EXPECT_EQ(colour(*page, "explorerErrorNotice"), Theme::coral);
        EXPECT_EQ(text(*page, "explorerNotice"), "<hidden>");
        EXPECT_EQ(find(*page, "showInFolderButton"), nullptr);
        EXPECT_EQ(model->lastFolder().value_or(""), blocked);
        root.grab().save(out + "/explorer-extraction-failed-" + suffix + ".png");

        extractInto("MediaDomain", open);
        EXPECT_EQ(text(*page, "explorerNotice"), QString::fromUtf8(c.partial));
        EXPECT_EQ(colour(*page, "explorerNotice"), Theme::mint);
        EXPECT_NE(find(*page, "showInFolderButton"), nullptr);
        EXPECT_EQ(text(*page, "explorerErrorNotice"), "<hidden>");
        root.grab().save(out + "/explorer-extraction-partial-" + suffix + ".png");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

TEST_F(ExplorerViewTest, RendersInFrenchAndEnglish) {
    write(fullBackup(false), "plain");
    SyntheticBackup locked = fullBackup(true);
    locked.deviceName = "iPad de Jules";
    write(locked, "locked");
    SyntheticBackup old(false);
    old.deviceName = "iPhone 6 de Mamie";
    write(old, "old");
    const QString out = TestEnv::outputFolder();
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        const QString suffix = language == AppLanguage::fr ? "fr" : "en";
        RootView root;
        BackupsView* page = openPage(root);
        ASSERT_NE(page, nullptr);
        root.grab().save(out + "/explorer-list-" + suffix + ".png");

        clickRow(*page, "backupRow-plain");
        ExplorerModel* model = waitReady(*page);
        ASSERT_NE(model, nullptr);
        model->toggle(model->photos().at(1));
        ASSERT_TRUE(waitFor([&] {
            settle();
            return model->pendingThumbnails() == 0;
        }));
        settle();
        root.grab().save(out + "/explorer-photos-" + suffix + ".png");
        // A small window: the photo bar still shows at its bottom.
        root.resize(1000, 680);
        settle();
        root.grab().save(out + "/explorer-photos-1000x680-" + suffix + ".png");
        EXPECT_LE(find(*page, "photoBar")->mapTo(&root, QPoint(0, find(*page, "photoBar")->height())).y(), 680);
        root.resize(1100, 1300);
        settle();

        click(*page, "tabFiles");
        model->openDomain("HomeDomain");
        model->openSubfolder("Library");
        model->openSubfolder("SMS");
        ASSERT_TRUE(waitListed(*model));
        settle();
        root.grab().save(out + "/explorer-files-" + suffix + ".png");

        click(*page, "tabConversations");
        ASSERT_TRUE(waitFor([&] { return !model->chatsLoading(); }));
        settle();
        root.grab().save(out + "/explorer-conversations-" + suffix + ".png");
        click(*page, "explorerBackButton");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

} // namespace
