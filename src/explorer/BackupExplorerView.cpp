/*
 * Shows one phone backup as a page: a header, cards for the password, the reading and a failure,
 * then tabs for photos, files and conversations with a bar for the ticked photos. The fixed
 * widgets are made once, at construction, and their clicks call ExplorerModel instead of changing
 * the page. When the model signals a change, sync() reads its phase, tab and lists back and shows,
 * hides or refills the widgets to match, so it can run any number of times. Lists and breadcrumb
 * keep a marker of what they last showed and are refilled when it differs. Extractions all pass
 * through extract(), which asks for the destination folder first.
 */
#include "explorer/BackupExplorerView.h"

#include "explorer/BackupPhotoGrid.h"
#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModel.h"
#include "explorer/RowList.h"
#include "platform/DateStyle.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/ClearScrollArea.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/Spinner.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/BackupCommand.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/PDFActions.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The French sentence itself is what Localizer receives, so the wording in a call is also its key:
// changing it here alone parts it from its translations. A text holding %@ needs its value in the
// arguments, as in say("Afficher plus (%@)", {"150"}).
QString say(const QString& french, const QStringList& arguments = {}) {
    return Localizer::text(french, arguments);
}

// The look of the page's text fields: a rounded border on the selected-row colour.
void styleField(QLineEdit* field) {
    // QColor::name() writes #rrggbb without the alpha, so a translucent theme colour would come
    // out opaque here. darker(150) divides the brightness by 1.5: a value of 150 becomes 100,
    // which gives a border dimmer than the muted text.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 5px 8px; }")
                             .arg(Theme::selected.name(), Theme::text.name(), Theme::muted.darker(150).name()));
}

// A crumb of the breadcrumb: a plain mint title.
class Crumb : public QAbstractButton {
public:
    // The action is moved into the connected lambda, which drops the checked flag that clicked
    // carries. It is called without a test, so it must not be an empty function: calling one
    // throws. With the crumb itself as context, the connection goes when the crumb does.
    Crumb(const QString& title, std::function<void()> action) {
        setText(title);
        setFont(Fonts::system(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    QSize sizeHint() const override {
        // The two spare pixels keep the last letter from being cut when its ink passes the
        // measured advance: a title measured at 60 pixels asks for 62. The height is one line of
        // the font, which the breadcrumb strip in build() counts on for its own fixed height.
        return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Theme::mint);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The explorer's own scrolling part. Its size hint is its content's, unbounded, so that the
// window's page lays it out as wide as before.
class PageScroll : public QScrollArea {
public:
    PageScroll() {
        setFrameShape(QFrame::NoFrame);
        // The content follows the width of the viewport, so texts wrap to it; with the horizontal
        // bar off, nothing wider than the page can be reached by scrolling sideways.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet("QScrollArea { background: transparent; }");
        viewport()->setAutoFillBackground(false);
        // A click on the page leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override {
        if (!widget())
            return QScrollArea::sizeHint();
        // The stock hint of QScrollArea is capped at a multiple of the font height, which would
        // make a wide page ask for too little. The width of the vertical bar is added so that its
        // appearance does not narrow the content: a content of 900 with a bar of 14 asks for 914.
        // Before setWidget() there is no content to measure, hence the fallback above.
        return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
};

} // namespace

// The model is made from m_backup and not from the parameter, which has been moved from by then;
// this relies on m_backup being declared before m_model in the class, since members are
// initialised in the order of declaration.
BackupExplorerView::BackupExplorerView(PhoneBackup backup, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_backup(std::move(backup)), m_onBack(std::move(onBack)),
      m_model(new ExplorerModel(m_backup, this)) {
    setObjectName("backupExplorerView");
    build();
    // Connected after build() because sync() touches the widgets without testing them for null.
    // The direct call that follows gives the page its first state without waiting for a change.
    connect(m_model, &ExplorerModel::changed, this, &BackupExplorerView::sync);
    sync();
}

// Both steps belong in this body: once it ends, QWidget deletes the children, and the function
// that makes the folder's rows captures this page and asks the model for its items.
BackupExplorerView::~BackupExplorerView() {
    // The reader's scratch folder holds decrypted copies: it goes with the page.
    m_model->releaseReader();
    // The folder's rows are made from the model's, which goes before the list.
    m_folderList->setRows(QList<RowListRow>());
}

// Reading starts when the page is first shown, not when it is built. A widget can be shown many
// times, so m_openStarted is raised before open() and keeps a later show from starting a second
// reading while no reader has arrived. In a phase other than loading, such as the password form,
// nothing starts here.
void BackupExplorerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_windowWatch.follow();
    fitToWindow();
    // Again once the page around it has placed it.
    QTimer::singleShot(0, this, &BackupExplorerView::fitToWindow);
    if (m_model->phase() == ExplorerModel::Phase::loading && !m_model->hasReader() && !m_openStarted) {
        m_openStarted = true;
        m_model->open();
    }
}

// Gives the page the height left in the window's scroll area, so that the inner part scrolls and
// the photo bar stays in sight. The top is measured inside the scrolled widget, so the window's
// scroll position does not change it. With a viewport of 800, a top of 60 and a bottom margin of
// 24, the height is 716; if the page needs at least 900, it gets 900 and the window scrolls.
// Outside such a scroll area the height is left alone.
void BackupExplorerView::fitToWindow() {
    const QScrollArea* window = m_windowWatch.page();
    if (!window || !window->widget())
        return;
    QWidget* holder = window->widget();
    const int top = mapTo(holder, QPoint(0, 0)).y();
    const int bottom = holder->layout() ? holder->layout()->contentsMargins().bottom() : 0;
    setFixedHeight(std::max(minimumSizeHint().height(), window->viewport()->height() - top - bottom));
}

// The model is asked first, so that no folder panel opens for an extraction it would refuse. The
// parameter is a reference that must outlive the panel; the callers in this class pass the result
// of a model call, which lasts until this method returns.
void BackupExplorerView::extract(const ExplorerModel::Extraction& files) {
    if (!m_model->canExtract(files))
        return;
    // The panel runs its own event loop: the model's work lands meanwhile, and the page may go.
    const QPointer<BackupExplorerView> page(this);
    const QString folder = FileDialog::openFolder(this, say("Où veux-tu mettre les fichiers extraits\u00a0?"),
                                                  Paths::pictures(), say("Extraire ici"));
    // The page is tested first, because m_model is reached through this and neither may exist any
    // more. An empty folder name ends the extraction before anything is written.
    if (!page || folder.isEmpty())
        return;
    m_model->extract(files, folder);
}

// Visibility is mostly left to sync(), which the constructor runs straight after. The cards and
// tabs are stacked in one column, and since a hidden widget takes no room in a layout, the one in
// use sits right under the header; the final stretch pushes them all to the top.
void BackupExplorerView::build() {
    // The header and the content scroll together; the photo bar stays in place under them.
    auto* frame = flushColumn(this, 0);
    m_scroll = new PageScroll;
    m_scroll->setObjectName("explorerScroll");
    frame->addWidget(m_scroll, 1);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* page = flushColumn(body, 16);
    m_scroll->setWidget(body);

    // Header.
    auto* header = new QWidget;
    m_headerItems = flushColumn(header, 10);
    buildHeader();
    page->addWidget(header);

    // Password form.
    m_passwordCard = new NeonCard;
    m_passwordCard->setObjectName("passwordCard");
    {
        auto* layout = m_passwordCard->contentLayout();
        layout->setSpacing(12);
        layout->addWidget(cardTitle(say("Cette sauvegarde est chiffrée")));
        layout->addWidget(
            textLabel(say("Entre le mot de passe de chiffrement de cette sauvegarde (choisi avec "
                          "«\u00a0idevicebackup2 encryption on\u00a0»). Ferrolin ne l'enregistre nulle "
                          "part\u00a0: il sert seulement à ouvrir la sauvegarde pendant que tu "
                          "l'explores. Si tu l'as oublié, personne (pas même Apple) ne peut le "
                          "retrouver."),
                      Fonts::system(14), Theme::muted));
        m_passwordField = new QLineEdit;
        m_passwordField->setObjectName("passwordField");
        m_passwordField->setEchoMode(QLineEdit::Password);
        m_passwordField->setPlaceholderText(say("Mot de passe de la sauvegarde"));
        m_passwordField->setMaximumWidth(360);
        m_passwordField->setFont(Fonts::system(13));
        styleField(m_passwordField);
        m_passwordField->setText(m_model->password());
        // Shared by the Return key and the button. It reads the password from the model, not from
        // the field, because the connection below copies each edit there first. An empty password
        // does nothing.
        auto submit = [this] {
            if (!m_model->password().isEmpty())
                m_model->open();
        };
        // textEdited is emitted for the user's typing and not for setText(), so when sync() writes
        // the model's password into the field, it does not come back to the model as an edit.
        connect(m_passwordField, &QLineEdit::textEdited, m_model, &ExplorerModel::setPassword);
        connect(m_passwordField, &QLineEdit::returnPressed, this, submit);
        layout->addWidget(m_passwordField);
        m_rememberBox = new QCheckBox(
            say("Garder ce mot de passe dans le trousseau de ta session (recommandé\u00a0: tu ne le perdras "
                "plus)"));
        m_rememberBox->setObjectName("rememberPasswordBox");
        m_rememberBox->setFont(Fonts::system(13));
        m_rememberBox->setChecked(m_model->rememberPassword());
        // toggled is also emitted when sync() calls setChecked() with a new state, but the value
        // then sent back is the one the model has just given, so the two settle at once.
        connect(m_rememberBox, &QCheckBox::toggled, m_model, &ExplorerModel::setRememberPassword);
        layout->addWidget(m_rememberBox);
        layout->addWidget(namedButton(say("Ouvrir la sauvegarde"), true, "openBackupButton", submit), 0,
                          Qt::AlignLeft);
        // The backup list's command line, to copy rather than retype.
        layout->addWidget(new BackupCommandLine);
    }
    page->addWidget(m_passwordCard);

    // Reading.
    m_loadingCard = new NeonCard;
    m_loadingCard->setObjectName("loadingCard");
    m_loadingCard->contentLayout()->setSpacing(12);
    m_loadingCard->contentLayout()->addWidget(
        rowOf({new Spinner(20),
               textLabel(say("Lecture de la sauvegarde… une grosse sauvegarde peut prendre une minute."),
                         Fonts::system(14), Theme::muted)},
              12));
    // An encrypted backup goes back to its password form; an unencrypted one has none, so the
    // page goes back to the list (which stops the reading as the page goes).
    m_loadingCard->contentLayout()->addWidget(namedButton(say("Annuler"), false, "cancelOpenButton",
                                                          [this] {
                                                              if (m_backup.isEncrypted)
                                                                  m_model->cancelOpen();
                                                              else
                                                                  m_onBack();
                                                          }),
                                              0, Qt::AlignLeft);
    page->addWidget(m_loadingCard);

    // Failure.
    m_failedCard = new NeonCard("failedCard", 12);
    m_failedText = textLabel({}, Fonts::system(14), Theme::coral, true, "failedText");
    m_failedCard->contentLayout()->addWidget(m_failedText);
    m_failedCard->contentLayout()->addWidget(
        namedButton(say("Réessayer"), false, "retryButton", [this] { m_model->open(); }), 0, Qt::AlignLeft);
    page->addWidget(m_failedCard);

    // Tab bar.
    m_tabBar = new QWidget;
    m_tabBar->setObjectName("tabBar");
    {
        QHBoxLayout* layout = flushRow(m_tabBar, 10);
        // The label is left empty here because it carries the number of photos, which is known
        // once the backup has been read; sync() writes it.
        m_photosTabButton =
            new MintButton(QString(), MintButton::Kind::primary, [this] { m_model->setTab(0); });
        m_photosTabButton->setObjectName("tabPhotos");
        m_filesTabButton =
            new MintButton(say("Tous les fichiers"), MintButton::Kind::plain, [this] { m_model->setTab(1); });
        m_filesTabButton->setObjectName("tabFiles");
        // Conversations are opened through showConversations() and not through setTab(). On the
        // reading side, sync() takes tab 0 as photos, 1 as files and any other number as
        // conversations.
        m_convTabButton = new MintButton(say("Conversations"), MintButton::Kind::plain,
                                         [this] { m_model->showConversations(); });
        m_convTabButton->setObjectName("tabConversations");
        layout->addWidget(m_photosTabButton);
        layout->addWidget(m_filesTabButton);
        layout->addWidget(m_convTabButton);
        layout->addStretch(1);
    }
    page->addWidget(m_tabBar);

    // Photos tab.
    m_photosTab = new QWidget;
    m_photosTab->setObjectName("photosTab");
    {
        auto* layout = flushColumn(m_photosTab, 16);
        m_photosEmpty = new NeonCard;
        m_photosEmpty->setObjectName("photosEmptyCard");
        m_photosEmpty->contentLayout()->addWidget(
            textLabel(say("Aucune photo dans cette sauvegarde (si «\u00a0Photos iCloud\u00a0» est activé sur "
                          "l'iPhone, elles ne sont pas dans ses sauvegardes)."),
                      Fonts::system(14), Theme::muted));
        layout->addWidget(m_photosEmpty);
        m_photosSummary = textLabel({}, Fonts::system(14), Theme::muted, true, "photosSummary");
        layout->addWidget(m_photosSummary);
        m_grid = new BackupPhotoGrid(m_model);
        m_grid->setObjectName("photoGrid");
        layout->addWidget(m_grid);
        m_showMoreRow = new QWidget;
        new QHBoxLayout(m_showMoreRow);
        m_showMoreRow->layout()->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_showMoreRow);
    }
    OuterRoom::reservePage(m_photosTab);
    page->addWidget(m_photosTab);

    // Files tab.
    m_filesTab = new QWidget;
    m_filesTab->setObjectName("filesTab");
    {
        auto* layout = flushColumn(m_filesTab, 16);
        m_domainsPart = new QWidget;
        auto* domains = flushColumn(m_domainsPart, 16);
        domains->addWidget(textLabel(say("Choisis une catégorie. Les plus utiles sont en haut."),
                                     Fonts::system(14), Theme::muted));
        m_domainList = new RowListView(Fonts::system(14, QFont::DemiBold));
        m_domainList->setObjectName("domainList");
        // The position comes from the rows on screen, which can be older than the model's list, so
        // it is checked before at(), which requires a valid index.
        connect(m_domainList, &RowListView::rowClicked, this, [this](int index) {
            if (index < m_model->domains().size())
                m_model->openDomain(m_model->domains().at(index).domain);
        });
        domains->addWidget(m_domainList);
        layout->addWidget(m_domainsPart);

        m_folderPart = new QWidget;
        auto* folder = flushColumn(m_folderPart, 16);
        m_breadcrumb = new QWidget;
        m_breadcrumb->setObjectName("breadcrumb");
        flushRow(m_breadcrumb, 6);
        QScrollArea* crumbs = clearScrollArea(m_breadcrumb, QString(), Qt::ScrollBarAlwaysOff);
        crumbs->setStyleSheet("QScrollArea { background: transparent; }");
        // One line of the crumbs' font plus 4 pixels: a font height of 16 gives a strip of 20. The
        // font must stay the one Crumb uses, or the titles would be cut. Without a fixed height
        // the scroll area would claim far more than a line.
        crumbs->setFixedHeight(QFontMetrics(Fonts::system(13, QFont::DemiBold)).height() + 4);
        folder->addWidget(crumbs);
        folder->addWidget(namedButton(say("Extraire tout ce dossier"), false, "extractFolderButton",
                                      [this] { extract(m_model->currentFolderExtraction()); }),
                          0, Qt::AlignLeft);
        m_folderEmpty = textLabel(say("Dossier vide."), Fonts::system(14), Theme::muted, true, "folderEmpty");
        folder->addWidget(m_folderEmpty);
        m_folderLoadingRow =
            rowOf({new Spinner(14), textLabel(say("Lecture du dossier…"), Fonts::system(13), Theme::muted)},
                  10, true);
        m_folderLoadingRow->setObjectName("folderLoading");
        m_folderLoadingRow->setVisible(false);
        folder->addWidget(m_folderLoadingRow);
        // Most folders are read in a few milliseconds: only a longer reading says so, without a
        // flash at every click.
        m_folderLoadingDelay = new QTimer(this);
        m_folderLoadingDelay->setSingleShot(true);
        m_folderLoadingDelay->setInterval(150);
        // The model is asked again when the delay ends, since the folder may have been read in the
        // meantime; the row is then left hidden.
        connect(m_folderLoadingDelay, &QTimer::timeout, this,
                [this] { m_folderLoadingRow->setVisible(m_model->listingFolder()); });
        m_folderList = new RowListView(Fonts::system(13, QFont::Medium));
        m_folderList->setObjectName("folderList");
        // A click on a file's row does nothing; files are handled by the buttons of their row. The
        // folder is passed on by name, to be opened below the current one.
        connect(m_folderList, &RowListView::rowClicked, this, [this](int index) {
            if (index < m_model->items().size() && m_model->items().at(index).isFolder)
                m_model->openSubfolder(m_model->items().at(index).name);
        });
        connect(m_folderList, &RowListView::buttonClicked, this, [this](int index, int which) {
            if (index >= m_model->items().size())
                return;
            // The item is copied, not referenced: extract() opens a panel with its own event loop,
            // during which the model may replace its items and leave a reference dangling.
            const FolderItem item = m_model->items().at(index);
            // Button numbers follow the rows made in syncFiles(). A folder has one button, so its
            // 0 means extract; a file has two, 0 to open and 1 to extract. A file without an entry
            // cannot be opened, so its button 0 falls through to the extraction.
            if (!item.isFolder && which == 0 && item.entry)
                m_model->openFile(*item.entry);
            else
                extract(m_model->itemExtraction(item));
        });
        folder->addWidget(m_folderList);
        layout->addWidget(m_folderPart);
    }
    page->addWidget(m_filesTab);

    // Conversations tab.
    m_convTab = new QWidget;
    m_convTab->setObjectName("conversationsTab");
    {
        auto* layout = flushColumn(m_convTab, 16);
        layout->addWidget(
            textLabel(say("Les messages d'un téléphone sont dans une base de données qu'aucune appli ne sait "
                          "ouvrir. Choisis une conversation\u00a0: Ferrolin en fait un PDF lisible, qui "
                          "s'ouvre tout de suite."),
                      Fonts::system(14), Theme::muted));
        m_sourceRow = new QWidget;
        flushRow(m_sourceRow, 10);
        layout->addWidget(m_sourceRow);
        m_searchField = new QLineEdit;
        m_searchField->setObjectName("chatSearchField");
        m_searchField->setPlaceholderText(say("Chercher une conversation ou un numéro"));
        m_searchField->setMaximumWidth(380);
        m_searchField->setFont(Fonts::system(13));
        m_searchField->setMinimumWidth(200);
        styleField(m_searchField);
        connect(m_searchField, &QLineEdit::textEdited, m_model, &ExplorerModel::setChatQuery);
        // An empty slot whose button syncConversations() makes again with the current count.
        // Keeping the slot fixed lets the search row hold its place when there is no conversation
        // to save.
        m_saveAllSlot = new QWidget;
        new QHBoxLayout(m_saveAllSlot);
        m_saveAllSlot->layout()->setContentsMargins(0, 0, 0, 0);
        auto* searchRow = rowOf({m_searchField, m_saveAllSlot}, 10, true);
        static_cast<QHBoxLayout*>(searchRow->layout())->setStretch(0, 1);
        layout->addWidget(searchRow);
        m_chatsLoadingRow = rowOf(
            {new Spinner(14), textLabel(say("Lecture des conversations…"), Fonts::system(13), Theme::muted)},
            10, true);
        m_chatsLoadingRow->setObjectName("chatsLoading");
        layout->addWidget(m_chatsLoadingRow);
        m_chatList = new RowListView(Fonts::system(13, QFont::DemiBold));
        m_chatList->setObjectName("chatList");
        // The row number counts the filtered list, not all the chats, so the same matchingChats()
        // that filled the rows is asked again. If the search leaves the chats 4 and 9, row 1 is
        // chat 9. The order of that result must therefore stay the same between two calls.
        connect(m_chatList, &RowListView::buttonClicked, this, [this](int index, int) {
            const QList<MessagesChatInfo> shown = m_model->matchingChats();
            if (index < shown.size())
                m_model->createChatPDF(shown.at(index));
        });
        layout->addWidget(m_chatList);
        m_cutNote = textLabel(say("Affine la recherche pour voir les autres conversations."),
                              Fonts::system(12), Theme::muted, true, "chatCutNote");
        // Centred inside the full width: a wrapping label placed by alignment gets too narrow a box.
        m_cutNote->setAlignment(Qt::AlignHCenter);
        layout->addWidget(m_cutNote);
    }
    page->addWidget(m_convTab);
    page->addStretch(1);
    // The glows of the cards at the content's edges need room inside the scrolling part. The
    // explorer reaches that far beyond the page's content and its scrolling part fills it, so the
    // content itself lines up with every other page's; the photo bar keeps to the content's width.
    OuterRoom::reservePage(body);
    OuterRoom::reservePage(this);
    const int room = OuterRoom::pageRoom;
    // No margin on the left, top and right, so that the scrolling part reaches the explorer's
    // edges and the glows have their room. The photo bar lies in the same column and would be too
    // wide, so its own row takes that room back on both sides.
    frame->setContentsMargins(0, 0, 0, room);

    buildPhotoBar();
    // This row has no widget of its own yet. Adding it to the frame hands it over and gives the
    // photo bar its parent, the explorer; until then the bar has none.
    auto* bar = flushRow(nullptr, 0);
    bar->setContentsMargins(room, 0, room, 0);
    bar->addWidget(m_photoBar);
    frame->addLayout(bar);
}

// Brings the page in line with the model. Just the tab in sight is refilled; the others are hidden
// and catch up at the first sync() that finds them chosen. Parts are shown or hidden before they
// are refilled because some refills ask isVisibleTo(this), which answers no under a hidden parent.
void BackupExplorerView::sync() {
    using Phase = ExplorerModel::Phase;
    const Phase phase = m_model->phase();
    syncHeader();
    m_passwordCard->setVisible(phase == Phase::askPassword);
    // Written only when it differs: setText() moves the cursor to the end and clears the undo
    // history, so typing in the middle of a password would throw the cursor out at each change of
    // the model.
    if (m_passwordField->text() != m_model->password())
        m_passwordField->setText(m_model->password());
    m_rememberBox->setChecked(m_model->rememberPassword());
    m_loadingCard->setVisible(phase == Phase::loading);
    m_failedCard->setVisible(phase == Phase::failed);
    m_failedText->setText(m_model->failureText());

    const bool ready = phase == Phase::ready;
    m_tabBar->setVisible(ready);
    if (ready) {
        const int tab = m_model->tab();
        m_photosTabButton->setText(say("Photos et vidéos (%@)", {countString(m_model->photos().size())}));
        // The count changes the width the label needs, and the layout does not ask for the new
        // size hint until told.
        m_photosTabButton->updateGeometry();
        const auto kind = [](bool on) { return on ? MintButton::Kind::primary : MintButton::Kind::plain; };
        m_photosTabButton->setKind(kind(tab == 0));
        m_filesTabButton->setKind(kind(tab == 1));
        m_convTabButton->setVisible(m_model->hasConversations());
        m_convTabButton->setKind(kind(tab != 0 && tab != 1));
    }
    const int tab = m_model->tab();
    m_photosTab->setVisible(ready && tab == 0);
    m_filesTab->setVisible(ready && tab == 1);
    m_convTab->setVisible(ready && tab != 0 && tab != 1);
    if (ready && tab == 0)
        syncPhotos();
    if (ready && tab == 1)
        syncFiles();
    if (ready && tab != 0 && tab != 1)
        syncConversations();
    m_photoBar->setVisible(ready && tab == 0 && !m_model->photos().isEmpty());
    // isVisibleTo(this) tells whether the bar would show if the explorer did. isVisible() would
    // answer no during the first sync(), which runs in the constructor, and leave the bar without
    // its texts.
    if (m_photoBar->isVisibleTo(this))
        syncPhotoBar();
}

// Needs m_headerItems, which build() sets just before. The device name and the read-only note are
// written once; the busy, error and notice lines start empty and are filled by syncHeader().
void BackupExplorerView::buildHeader() {
    m_headerItems->addWidget(
        namedButton(say("← Retour aux sauvegardes"), false, "explorerBackButton", [this] { m_onBack(); }), 0,
        Qt::AlignLeft);
    m_headerItems->addWidget(textLabel(m_backup.deviceName, Fonts::rounded(30, QFont::Bold), Theme::text,
                                       true, "explorerDeviceName"));
    m_headerItems->addWidget(
        textLabel(say("Lecture seule\u00a0: ta sauvegarde n'est jamais modifiée. Ferrolin en sort une copie "
                      "de ce que tu choisis."),
                  Fonts::system(14), Theme::muted));
    m_busyLabel = textLabel({}, Fonts::system(13, QFont::DemiBold), Theme::text, true, "explorerBusy");
    m_busyRow = rowOf({new Spinner(14), m_busyLabel}, 8);
    // The progress text takes the whole width beside the spinner.
    static_cast<QHBoxLayout*>(m_busyRow->layout())->setStretch(1, 1);
    m_headerItems->addWidget(m_busyRow);

    QLabel* kept = textLabel(say("🔑 Mot de passe gardé dans le trousseau de ta session"),
                             Fonts::system(13, QFont::DemiBold), Theme::text, true, "passwordKeptLine");
    // Beside two buttons a wrapping label could be squeezed into several short lines; this one
    // keeps its full width.
    kept->setWordWrap(false);
    m_keptRow = rowOf(
        {kept,
         namedButton(say("Imprimer une fiche de secours"), false, "printSheetButton",
                     [this] {
                         // The model prepares the sheet but has no widget to print from, so it is
                         // given a function that prints for it. The printed callback is handed on
                         // to printPDF(), because nothing else here knows when the printing is
                         // over.
                         m_model->printRescueSheet(
                             [this](const QString& sheet, std::function<void()> printed) {
                                 PDFActions::printPDF(sheet, this, std::move(printed));
                             });
                     }),
         namedButton(say("Oublier"), false, "forgetPasswordButton", [this] { m_model->forgetPassword(); })},
        10, true);
    m_headerItems->addWidget(m_keptRow);
    m_keepButton = namedButton(say("Garder le mot de passe dans le trousseau"), false, "keepPasswordButton",
                               [this] { m_model->keepPassword(); });
    m_headerItems->addWidget(m_keepButton, 0, Qt::AlignLeft);

    m_errorLine =
        textLabel({}, Fonts::system(13, QFont::DemiBold), Theme::coral, true, "explorerErrorNotice");
    m_headerItems->addWidget(m_errorLine);
    m_noticeLine = textLabel({}, Fonts::system(13, QFont::DemiBold), Theme::mint, true, "explorerNotice");
    m_showFolderButton = namedButton(say("Afficher dans le dossier"), false, "showInFolderButton", [this] {
        // With no last folder the test stops at its first half and nothing happens; the warning is
        // kept for a folder that exists but that the file manager could not be asked to show.
        if (const auto folder = m_model->lastFolder();
            folder && !Workspace::showInFileManager({FileNames::urlOf(*folder)}))
            qCWarning(lcExplorer) << "The file manager could not be asked to show the folder";
    });
    m_noticeRow = rowOf({m_noticeLine, m_showFolderButton}, 10, true);
    static_cast<QHBoxLayout*>(m_noticeRow->layout())->setStretch(0, 1);
    m_headerItems->addWidget(m_noticeRow);
}

void BackupExplorerView::syncHeader() {
    const auto& busy = m_model->busy();
    m_busyRow->setVisible(busy.has_value());
    if (busy)
        m_busyLabel->setText(*busy);
    // The two password rows exclude each other: with an encrypted backup open, either the password
    // is saved and can be printed or forgotten, or it is not and can be kept. For an unencrypted
    // backup, or before it is open, neither shows.
    const bool passwordRow = m_model->phase() == ExplorerModel::Phase::ready && m_backup.isEncrypted;
    m_keptRow->setVisible(passwordRow && m_model->savedPassword());
    m_keepButton->setVisible(passwordRow && !m_model->savedPassword());
    const auto& error = m_model->errorNotice();
    m_errorLine->setVisible(error.has_value());
    m_errorLine->setText(error.value_or(QString()));
    const auto& notice = m_model->notice();
    m_noticeRow->setVisible(notice.has_value());
    m_noticeLine->setText(notice.value_or(QString()));
    // The button lies inside the notice row, so it also needs a notice to be seen. It is withheld
    // while work runs, even if an earlier extraction left a folder to show.
    m_showFolderButton->setVisible(m_model->lastFolder() && !busy);
}

void BackupExplorerView::syncPhotos() {
    const auto& photos = m_model->photos();
    m_photosEmpty->setVisible(photos.isEmpty());
    m_photosSummary->setVisible(!photos.isEmpty());
    m_grid->setVisible(!photos.isEmpty());
    // Cleared before the early return, so that a button made for an earlier list does not survive
    // when there are no photos.
    clearLayout(m_showMoreRow->layout());
    if (photos.isEmpty())
        return;
    const qsizetype videos = m_model->videoCount();
    const qint64 bytes = m_model->photoBytes();
    // The model's list holds photos and videos together: 120 entries with 20 videos read as 100
    // photos and 20 videos. The separators belong to the second and third pieces, so the three can
    // be joined as they are.
    const qsizetype stills = photos.size() - videos;
    m_photosSummary->setText(
        Localizer::plural("one:%@ photo|other:%@ photos", stills, {countString(stills)}) +
        Localizer::plural("one: · %@ vidéo|other: · %@ vidéos", videos, {countString(videos)}) +
        say(" · %@. Clique sur les photos à extraire.", {byteString(bytes)}));
    m_grid->sync();
    // The number on the button is all that remains, not the size of the next batch: with 200 shown
    // out of 350 it says 150. Once everything is shown the row stays empty.
    if (m_model->shownPhotos() < photos.size()) {
        m_showMoreRow->layout()->addWidget(
            namedButton(say("Afficher plus (%@)", {countString(photos.size() - m_model->shownPhotos())}),
                        false, "showMorePhotosButton", [this] { m_model->showMorePhotos(); }));
        static_cast<QHBoxLayout*>(m_showMoreRow->layout())->addStretch(1);
    }
}

void BackupExplorerView::buildPhotoBar() {
    m_photoBar = new QWidget;
    m_photoBar->setObjectName("photoBar");
    // A bar on the card colour with a mint line along its top edge.
    m_photoBar->setAutoFillBackground(true);
    QPalette palette = m_photoBar->palette();
    palette.setColor(QPalette::Window, Theme::card);
    m_photoBar->setPalette(palette);
    auto* outer = flushColumn(m_photoBar, 0);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    // A copy, because the alpha is changed and Theme::mint is used at full strength elsewhere on
    // the page.
    QColor mint = Theme::mint;
    mint.setAlphaF(0.5);
    linePalette.setColor(QPalette::Window, mint);
    line->setPalette(linePalette);
    outer->addWidget(line);
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(12);
    m_photoBarText = textLabel({}, Fonts::rounded(14, QFont::Bold), Theme::text, true, "photoBarText");
    layout->addWidget(m_photoBarText, 1);
    m_clearSelectionButton = namedButton(say("Tout décocher"), false, "clearSelectionButton",
                                         [this] { m_model->clearSelection(); });
    layout->addWidget(m_clearSelectionButton);
    m_extractSelectionButton = namedButton(say("Extraire la sélection"), true, "extractSelectionButton",
                                           [this] { extract(m_model->selectedPhotosExtraction()); });
    layout->addWidget(m_extractSelectionButton);
    m_extractAllButton =
        namedButton(QString(), true, "extractAllButton", [this] { extract(m_model->allPhotosExtraction()); });
    layout->addWidget(m_extractAllButton);
    outer->addWidget(content);
    m_photoBar->hide();
}

// Keeps one main button at a time. With nothing ticked, extracting everything is the primary
// action and the two selection buttons are hidden; with 3 photos ticked they appear, and the
// button for everything turns plain.
void BackupExplorerView::syncPhotoBar() {
    const int ticked = static_cast<int>(m_model->selected().size());
    m_photoBarText->setText(
        ticked > 0 ? Localizer::plural("one:%@ choisie|other:%@ choisies", ticked, {countString(ticked)})
                   : say("Aucune photo choisie"));
    m_clearSelectionButton->setVisible(ticked > 0);
    m_extractSelectionButton->setVisible(ticked > 0);
    m_extractAllButton->setText(say("Tout extraire (%@)", {countString(m_model->photos().size())}));
    m_extractAllButton->setPrimary(ticked == 0);
    m_extractAllButton->updateGeometry();
}

// The crumbs are made again only when the path they show changes: the model changes often while
// work runs (every few files of an extraction), and a crumb made again would lose the keyboard.
void BackupExplorerView::syncBreadcrumb(const QString& domain) {
    const QStringList& folder = m_model->folder();
    // A text that stands for the whole path, one name to a line, such as the categories, the
    // domain, then DCIM and 100APPLE. The line breaks keep neighbouring names apart: without them
    // the folders "a", "bc" and "ab", "c" would look the same and the old crumbs would stay.
    const QString shown = say("Catégories") + u'\n' + ExplorerModel::friendly(domain) + u'\n' + folder.join(u'\n');
    if (shown == m_crumbsShown)
        return;
    m_crumbsShown = shown;
    QLayout* crumbs = m_breadcrumb->layout();
    clearLayout(crumbs);
    auto* categories = new Crumb(say("Catégories"), [this] { m_model->showDomains(); });
    categories->setObjectName("crumbCategories");
    crumbs->addWidget(categories);
    auto* top = new Crumb(ExplorerModel::friendly(domain), [this] { m_model->goUp(0); });
    top->setObjectName("crumbDomain");
    crumbs->addWidget(top);
    for (int i = 0; i < folder.size(); ++i) {
        crumbs->addWidget(textLabel(QString::fromUtf8("›"), Fonts::system(13), Theme::muted));
        // The argument is how many folders to keep: in DCIM / 100APPLE, the crumb DCIM asks for 1,
        // while the domain's crumb above asks for 0. The position is captured by value because the
        // crumb outlives the loop.
        auto* crumb = new Crumb(folder.at(i), [this, i] { m_model->goUp(i + 1); });
        crumb->setObjectName(QStringLiteral("crumb-%1").arg(i));
        crumbs->addWidget(crumb);
    }
    static_cast<QHBoxLayout*>(crumbs)->addStretch(1);
}

void BackupExplorerView::syncFiles() {
    const auto& domain = m_model->domain();
    m_domainsPart->setVisible(!domain);
    m_folderPart->setVisible(domain.has_value());
    if (!domain) {
        // The rows are made again when the number of domains differs from the number last shown.
        // Other changes of the model leave the list untouched, with its scroll position and focus.
        if (m_domainsShown != m_model->domains().size()) {
            QList<RowListRow> rows;
            for (const DomainRow& row : m_model->domains())
                rows.append(RowListRow{"folder.fill",
                                       Theme::mint,
                                       row.title,
                                       {},
                                       Localizer::plural("one:%@ fichier|other:%@ fichiers", row.count,
                                                         {countString(row.count)}),
                                       {},
                                       true});
            m_domainList->setRows(rows);
            m_domainsShown = static_cast<int>(m_model->domains().size());
        }
        // Back at the categories, the folder's rows are dropped. The marker is set to the largest
        // 64-bit number, which a version counter will not reach, so that opening a folder again
        // refills the list even if the model's version has not moved. The crumbs' marker is
        // emptied for the same reason.
        if (m_folderList->model()->rowCount() > 0) {
            m_folderList->setRows(QList<RowListRow>());
            m_itemsShown = quint64(-1);
        }
        m_crumbsShown.clear();
        return;
    }
    syncBreadcrumb(*domain);

    const bool listing = m_model->listingFolder();
    // While a folder is being read its items may be empty for now, so the note that it is empty
    // waits for the end of the reading.
    m_folderEmpty->setVisible(m_model->items().isEmpty() && !listing);
    if (!listing) {
        m_folderLoadingDelay->stop();
        m_folderLoadingRow->setVisible(false);
    } else if (!m_folderLoadingRow->isVisibleTo(this) && !m_folderLoadingDelay->isActive()) {
        // Started only when it is neither running nor already done, because start() on a running
        // timer begins the delay again: with a change every 100 ms, the 150 ms would never run out
        // and the loading row would not appear.
        m_folderLoadingDelay->start();
    }
    // The rows are made as they come in sight, from the model's rows of the moment (the list is
    // made again whenever they change): a folder of any size is shown at once, and its rows go
    // with the model's, off the main thread.
    if (m_itemsShown != m_model->itemsVersion()) {
        m_itemsShown = m_model->itemsVersion();
        // The function is called later, row by row, and looks up the model's items at that moment
        // instead of holding a copy. A row beyond the current end, asked for between a change of
        // the items and the refill, gets an empty row.
        m_folderList->setRows(int(m_model->items().size()), [this](int row) {
            const QList<FolderItem>& items = m_model->items();
            if (row >= items.size())
                return RowListRow{};
            const FolderItem& item = items.at(row);
            if (item.isFolder)
                return RowListRow{"folder.fill",
                                  Theme::mint,
                                  item.name,
                                  {},
                                  Localizer::plural("one:%@ fichier|other:%@ fichiers", item.count,
                                                    {countString(item.count)}),
                                  {{say("Extraire"), false}}};
            // The order of these buttons is what the buttonClicked handler in build() goes by: 0
            // opens, 1 extracts. Change both together.
            return RowListRow{"doc",
                              Theme::muted,
                              item.name,
                              {},
                              byteString(item.size()),
                              {{say("Ouvrir"), false}, {say("Extraire"), false}}};
        });
    }
}

void BackupExplorerView::syncConversations() {
    // The source buttons are made again at each sync(), since which of them exist and which is
    // primary both depend on the model. Source 0 is Messages; any other value marks WhatsApp.
    clearLayout(m_sourceRow->layout());
    if (m_model->smsEntry())
        m_sourceRow->layout()->addWidget(namedButton(say("Messages / iMessage"), m_model->convSource() == 0,
                                                     "sourceMessagesButton",
                                                     [this] { m_model->loadChats(0); }));
    if (m_model->waEntry())
        m_sourceRow->layout()->addWidget(namedButton(say("WhatsApp"), m_model->convSource() != 0,
                                                     "sourceWhatsAppButton",
                                                     [this] { m_model->loadChats(1); }));
    static_cast<QHBoxLayout*>(m_sourceRow->layout())->addStretch(1);
    // Compared first for the same reason as the password: rewriting the text at each change would
    // move the cursor while the user types.
    if (m_searchField->text() != m_model->chatQuery())
        m_searchField->setText(m_model->chatQuery());
    clearLayout(m_saveAllSlot->layout());
    // Counts and saves all the chats of the source, whatever the search shows: with 42 chats and a
    // search that leaves 3, the button still says 42.
    if (!m_model->chats().isEmpty())
        m_saveAllSlot->layout()->addWidget(
            namedButton(say("Tout enregistrer (%@)", {countString(m_model->chats().size())}), true,
                        "saveAllChatsButton", [this] { m_model->createAllChatPDFs(); }));
    m_chatsLoadingRow->setVisible(m_model->chatsLoading());

    bool cut = false;
    const QList<MessagesChatInfo> shown = m_model->matchingChats(&cut);
    // Stands for what the rows depend on: source, search, number of chats and the address of their
    // data. The address tells a newly loaded list from the old one when both have the same length.
    // constData() is used because it does not detach the shared list, which could change the
    // address.
    const QString signature = QString::number(m_model->convSource()) + '\n' + m_model->chatQuery() + '\n' +
                              QString::number(m_model->chats().size()) + '\n' +
                              QString::number(reinterpret_cast<quintptr>(m_model->chats().constData()));
    if (signature != m_chatsShown) {
        const QString locale = QLocale::system().name();
        QList<RowListRow> rows;
        // The plural text ends just before the date, which is formatted apart and appended, so a
        // translation must keep the date last. The rows keep the order of matchingChats(), on
        // which the PDF button's row number relies.
        for (const MessagesChatInfo& chat : shown)
            rows.append(RowListRow{
                "bubble.left.and.bubble.right.fill",
                Theme::mint,
                chat.title,
                Localizer::plural("one:%@ message · dernier le |other:%@ messages · dernier le ", chat.count,
                                  {countString(chat.count)}) +
                    DateStyle::format(chat.last, DateStyle::Style::medium, DateStyle::Style::none, locale),
                {},
                {{say("Créer le PDF"), false}}});
        m_chatList->setRows(rows);
        m_chatsShown = signature;
    }
    m_chatList->setVisible(!shown.isEmpty());
    // Set outside the test on the signature, like the list's own visibility, from the result of
    // this very call; cut starts as false and is shown as matchingChats() leaves it.
    m_cutNote->setVisible(cut);
}
