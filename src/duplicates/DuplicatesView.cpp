/*
 * Shows the duplicates page and passes the user's clicks to a DuplicatesModel that the page itself
 * creates. The constructor builds the fixed parts once: header, folder card, progress card,
 * missing-folder card, notice and action bar. From then on the model's changed signal runs sync,
 * which copies the model's state into those parts and has rebuildResults replace the results block
 * when its groups, tab, page size or scanned state differ from what was last built. Group cards
 * are built lazily, as far down as the scroll position reaches. Button handlers don't touch the
 * widgets themselves: they change the model and the display follows from its signal.
 */
#include "duplicates/DuplicatesView.h"

#include "duplicates/DupGroupList.h"
#include "duplicates/DupPathLabel.h"
#include "duplicates/DupThumb.h"
#include "duplicates/DuplicatesModel.h"
#include "i18n/Localizer.h"
#include "shell/look/ClearScrollArea.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/ProgressLine.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/MissingFolder.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The bar under the page: the card colour with a mint line along its top.
class ActionBar : public QWidget {
public:
    explicit ActionBar(QWidget* parent = nullptr) : QWidget(parent) { setObjectName("actionBar"); }

protected:
    // The line is painted after the fill because it is half transparent and has to blend with the
    // card colour already under it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::card);
        QColor line = Theme::mint;
        line.setAlphaF(0.5);
        painter.fillRect(QRect(0, 0, width(), 1), line);
    }
};

} // namespace

// Builds every fixed widget before the first sync, which uses their pointers without testing them.
// The model and the thumbnail loader are children of the page, so they are deleted with it.
DuplicatesView::DuplicatesView(QWidget* parent)
    : QWidget(parent), m_model(new DuplicatesModel(this)), m_thumbs(new DupThumb(this)) {
    setObjectName("duplicatesView");
    QVBoxLayout* page = flushColumn(this, 0);

    auto* content = new QWidget;
    content->setObjectName("duplicatesContent");
    m_contentLayout = flushColumn(content, 16);
    m_contentLayout->setContentsMargins(0, 0, 0, 20);
    // Keeps the cards packed at the top when they are shorter than the viewport, instead of being
    // spread over its height.
    m_contentLayout->setAlignment(Qt::AlignTop);
    m_scroll = clearScrollArea(content, "duplicatesScroll", Qt::ScrollBarAlwaysOff);
    // Each scroll step may bring groups into view that have no cards yet, so the visible range is
    // worked out again.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleCards(); });

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(textLabel(Localizer::text("Doublons et photos similaires"),
                                Fonts::rounded(30, QFont::Bold), Theme::text, false, "duplicatesTitle"));
    header->addWidget(textLabel(
        Localizer::text("Ferrolin cherche les fichiers en double et les photos qui se ressemblent. "
                        "Rien n'est supprimé sans ton accord, et tout va dans la corbeille\u00a0: tu peux "
                        "le récupérer."),
        Fonts::system(15), Theme::muted, true, "duplicatesIntro"));
    m_contentLayout->addLayout(header);

    // Folder card.
    auto* folderCard = new NeonCard("folderCard", 12);
    folderCard->contentLayout()->addWidget(textLabel(Localizer::text("Dossier à analyser"),
                                                     Fonts::rounded(16, QFont::DemiBold), Theme::text, false,
                                                     "folderCardTitle"));
    m_folderPath = new DupPathLabel;
    folderCard->contentLayout()->addWidget(m_folderPath);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The button is not disabled during a scan, sync only changes its text. A second click is
    // harmless because the model starts no scan while one is running.
    m_scanButton = namedButton(Localizer::text("Analyser"), true, "scanButton", [this] { m_model->scan(); });
    auto* change = namedButton(Localizer::text("Changer de dossier"), false, "changeFolderButton",
                               [this] { chooseFolder(); });
    buttons->addWidget(m_scanButton);
    buttons->addWidget(change);
    buttons->addStretch(1);
    folderCard->contentLayout()->addLayout(buttons);
    m_contentLayout->addWidget(folderCard);

    // Progress card.
    auto* progress = new NeonCard("progressCard", 10);
    m_progressText = textLabel({}, Fonts::system(14, QFont::DemiBold), Theme::text, false, "progressText");
    progress->contentLayout()->addWidget(m_progressText);
    m_progressBar = new ProgressLine;
    m_progressBar->setObjectName("progressBar");
    progress->contentLayout()->addWidget(m_progressBar);
    progress->contentLayout()->addWidget(textLabel(
        Localizer::text(
            "Tu peux laisser tourner\u00a0: sur une grosse photothèque, ça prend quelques minutes."),
        Fonts::system(12), Theme::muted, true, "progressHint"));
    m_progressCard = progress;
    m_contentLayout->addWidget(m_progressCard);

    // A folder that is not there: said so, with another one to choose.
    auto* missing = new NeonCard("missingFolderCard", 12);
    MissingFolder::show(missing->contentLayout(), Localizer::text("Le dossier à analyser n'existe pas."),
                        QStringLiteral("missingFolder"), [this] { chooseFolder(); });
    m_missingFolderCard = missing;
    m_contentLayout->addWidget(m_missingFolderCard);

    // Created empty, like the progress and selection labels: sync supplies the text, the colour
    // and the visibility.
    m_notice = textLabel({}, Fonts::system(13, QFont::DemiBold), Theme::mint, true, "noticeLabel");
    m_contentLayout->addWidget(m_notice);
    // The cards' glows need room inside the scroll area: its content is inset by the page's
    // room, and the scroll area fills the whole page, room included (see the end).
    OuterRoom::reservePage(content);
    page->addWidget(m_scroll, 1);

    // Action bar.
    auto* bar = new ActionBar;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(18, 12, 18, 12);
    barLayout->setSpacing(14);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    m_selectedCount = textLabel({}, Fonts::rounded(14, QFont::Bold), Theme::text, false, "selectedCountLabel");
    m_selectedBytes = textLabel({}, Fonts::system(12), Theme::muted, false, "selectedBytesLabel");
    counts->addWidget(m_selectedCount);
    counts->addWidget(m_selectedBytes);
    barLayout->addLayout(counts);
    barLayout->addStretch(1);
    auto* trash = new MintButton(Localizer::text("Mettre à la corbeille"), MintButton::Kind::coral, {});
    trash->setShape(Fonts::rounded(15, QFont::Bold), QMargins(22, 12, 22, 12), 14);
    trash->setObjectName("trashButton");
    connect(trash, &QAbstractButton::clicked, this, [this] { confirmTrash(); });
    barLayout->addWidget(trash);
    m_actionBar = bar;
    auto* barHolder = new QVBoxLayout;
    // The bar sits outside the scroll area and the page layout has no margins of its own, so the
    // room at the sides and below has to come from this holder.
    barHolder->setContentsMargins(OuterRoom::pageRoom, 0, OuterRoom::pageRoom, OuterRoom::pageRoom);
    barHolder->addWidget(m_actionBar);
    page->addLayout(barHolder);

    // The signal only reports later changes, so sync is also called once by hand to show the state
    // the model starts with.
    connect(m_model, &DuplicatesModel::changed, this, &DuplicatesView::sync);
    sync();
    OuterRoom::reservePage(this);
    // Set after reservePage so that the page layout ends up with zero margins and the scroll area
    // reaches the edges. The content and the bar holder each carry their own room.
    page->setContentsMargins(0, 0, 0, 0);
}

// Brings the whole page in line with the model. It runs on every change, a single tick included,
// so the costly rebuild of the results is kept for the changes that need it.
void DuplicatesView::sync() {
    const DuplicatesModel& model = *m_model;
    // Scanning is tested first: during a repeated scan both flags can be true, and the running
    // scan is what the button must tell.
    m_scanButton->setText(Localizer::text(model.scanning()  ? "Analyse en cours…"
                                        : model.scanned() ? "Analyser à nouveau"
                                                          : "Analyser"));
    // The three texts differ in width, so the layout is asked to measure the button again.
    m_scanButton->updateGeometry();
    m_folderPath->setPath(model.folder());

    m_progressCard->setVisible(model.scanning());
    m_missingFolderCard->setVisible(model.folderMissing());
    m_progressText->setText(model.progressText());
    m_progressBar->setFraction(model.progressValue());

    m_notice->setVisible(model.notice().has_value());
    m_notice->setText(model.notice().value_or(QString()));
    setTextColor(m_notice, model.noticeIsFailure() ? Theme::coral : Theme::mint);

    // A tick does not alter groupsRevision, so it only refreshes the existing list and the cards
    // stay in place. Showing more groups, say 80 instead of 40, differs from m_builtShown and
    // rebuilds the block.
    if (m_builtRevision != model.groupsRevision() || m_builtTab != model.tab() || m_builtShown != model.shown() ||
        m_builtScanned != model.scanned())
        rebuildResults();
    else if (m_groupList)
        m_groupList->sync();
    // Has to follow the rebuild, which creates this label without text. It is also refreshed on
    // every tick, since the bytes of the exact list depend on what is ticked.
    if (m_exactIntro)
        m_exactIntro->setText(
            Localizer::text("Ces fichiers sont strictement identiques. Le premier est gardé, les autres "
                            "sont déjà cochés\u00a0: tu peux récupérer %@.",
                            {byteString(model.exactBytes())}));

    // The bar is there only while at least one file is ticked, so the trash button can't be
    // reached with an empty selection.
    const int count = model.selectedCount();
    m_actionBar->setVisible(count >= 1);
    m_selectedCount->setText(
        Localizer::plural("one:%@ fichier coché|other:%@ fichiers cochés", count, {countString(count)}));
    m_selectedBytes->setText(Localizer::text("Tu libères %@", {byteString(model.selectedBytes())}));
}

// Replaces the whole results block instead of patching it. Nothing inside the old block survives,
// so any state worth keeping must live in the model.
void DuplicatesView::rebuildResults() {
    const DuplicatesModel& model = *m_model;
    // Recorded before the early return below, so that an unscanned state also counts as built and
    // the next sync does not rebuild for nothing.
    m_builtRevision = model.groupsRevision();
    m_builtTab = model.tab();
    m_builtShown = model.shown();
    m_builtScanned = model.scanned();
    // A rebuild can start from a click on a tab button that lives inside this block. Deleting it
    // at once would destroy the button while its signal is still being handled, so it is hidden
    // now and deleted when control is back in the event loop.
    if (m_results) {
        m_results->hide();
        m_results->deleteLater();
    }
    // The list and the intro belong to the block just dropped. sync and buildVisibleCards test
    // these pointers for null, so one left over would lead them to a deleted widget.
    m_results = nullptr;
    m_groupList = nullptr;
    m_exactIntro = nullptr;
    if (!model.scanned())
        return;

    m_results = new QWidget;
    m_results->setObjectName("results");
    QVBoxLayout* layout = flushColumn(m_results, 16);
    // These warnings come before the choice between the empty card and the tabs, so they show in
    // both cases.
    if (!model.missingPart().isEmpty())
        layout->addWidget(textLabel(model.missingPart(), Fonts::system(14, QFont::DemiBold), Theme::coral, true,
                                    "missingPartLabel"));
    if (!model.unreadFolders().isEmpty())
        layout->addWidget(textLabel(model.unreadFolders(), Fonts::system(14, QFont::DemiBold), Theme::coral, true,
                                    "unreadFoldersLabel"));
    if (!model.unreadPhotos().isEmpty())
        layout->addWidget(textLabel(model.unreadPhotos(), Fonts::system(13, QFont::Normal), Theme::coral, true,
                                    "unreadPhotosLabel"));
    if (model.exact().isEmpty() && model.similar().isEmpty()) {
        auto* empty = new NeonCard;
        empty->setObjectName("emptyCard");
        // Where folders could not be read, nothing says that the folder holds no duplicates.
        empty->contentLayout()->addWidget(
            textLabel(model.unreadFolders().isEmpty()
                          ? Localizer::text("Aucun doublon trouvé dans ce dossier. Rien à faire.")
                          : Localizer::text("Aucun doublon parmi les fichiers qui ont pu être lus."),
                      Fonts::system(15, QFont::DemiBold), Theme::mint, true, "emptyText"));
        layout->addWidget(empty);
    } else {
        auto* tabs = new QHBoxLayout;
        tabs->setSpacing(10);
        const auto tabButton = [this, &model](int index, const QString& title, const char* name) {
            // Any tab value other than 0 counts as the similar list, matching the branch further
            // down. With a tab of 2, the second button is highlighted and the similar groups are
            // shown.
            const bool chosen = model.tab() == index || (index == 1 && model.tab() != 0);
            auto* button =
                new MintButton(title, chosen ? MintButton::Kind::primary : MintButton::Kind::plain, {});
            button->setObjectName(name);
            // Switching tabs also goes back to the first 40 groups, so a list extended on one tab
            // does not make the other start long. The first call may already rebuild the block
            // that holds this button; the deferred deletion keeps the handler valid for the second
            // call.
            connect(button, &QAbstractButton::clicked, this, [this, index] {
                m_model->setTab(index);
                m_model->setShown(DuplicatesModel::pageSize);
            });
            return button;
        };
        tabs->addWidget(
            tabButton(0, Localizer::text("Doublons exacts (%@)", {countString(model.exact().size())}),
                      "exactTabButton"));
        tabs->addWidget(
            tabButton(1, Localizer::text("Photos similaires (%@)", {countString(model.similar().size())}),
                      "similarTabButton"));
        tabs->addStretch(1);
        layout->addLayout(tabs);

        auto* section = new QVBoxLayout;
        section->setSpacing(12);
        if (model.tab() == 0) {
            if (model.exact().isEmpty()) {
                section->addWidget(textLabel(Localizer::text("Pas de doublon exact."), Fonts::system(14),
                                             Theme::muted, false, "noExactLabel"));
            } else {
                m_exactIntro = textLabel({}, Fonts::system(14), Theme::muted, true, "exactIntro");
                section->addWidget(m_exactIntro);
                m_groupList = new DupGroupList(m_model, m_thumbs, true);
                section->addWidget(m_groupList);
            }
        } else if (model.similar().isEmpty()) {
            section->addWidget(textLabel(Localizer::text("Pas de photos similaires."), Fonts::system(14),
                                         Theme::muted, false, "noSimilarLabel"));
        } else {
            section->addWidget(
                textLabel(Localizer::text("Photos prises à la suite, versions modifiées, rafales… Clique sur "
                                          "une photo pour la garder ou la supprimer\u00a0: Ferrolin ne "
                                          "choisit jamais à ta place."),
                          Fonts::system(14), Theme::muted, true, "similarIntro"));
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(10);
            auto* keep =
                namedButton(Localizer::text("Garder la plus grosse partout"), false,
                            "keepBiggestEverywhereButton", [this] { m_model->keepBiggestEverywhere(); });
            auto* clear = namedButton(Localizer::text("Tout décocher"), false, "clearSimilarButton",
                                      [this] { m_model->clearSimilarSelection(); });
            buttons->addWidget(keep);
            buttons->addWidget(clear);
            buttons->addStretch(1);
            section->addLayout(buttons);
            m_groupList = new DupGroupList(m_model, m_thumbs, false);
            section->addWidget(m_groupList);
        }
        layout->addLayout(section);
    }
    OuterRoom::reservePage(m_results);
    // Appended after the notice, the last fixed item, so a rebuilt block always returns to the
    // same place.
    m_contentLayout->addWidget(m_results);
    // Cards below the first come once the page knows where they are.
    QMetaObject::invokeMethod(this, &DuplicatesView::buildVisibleCards, Qt::QueuedConnection);
}

// Turns the viewport into the group list's coordinates and has the list build its cards for that
// area. If the list starts 300 px down the content and the page is scrolled by 500, a viewport 600
// px high covers the list from y = 200 to 799.
void DuplicatesView::buildVisibleCards() {
    if (!m_groupList)
        return;
    QWidget* viewport = m_scroll->viewport();
    const QRect visible(m_groupList->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    m_groupList->buildUpTo(visible);
}

// Asks before anything moves, with the count and the size taken from the current ticks over both
// lists, not just the tab on screen.
void DuplicatesView::confirmTrash() {
    const int answer = Alert::ask(
        this,
        Localizer::plural(
            "one:Mettre %@ fichier à la corbeille\u00a0?|other:Mettre %@ fichiers à la corbeille\u00a0?",
            m_model->selectedCount(), {countString(m_model->selectedCount())}),
        Localizer::text("Tu libères %@. Tu pourras les remettre depuis la corbeille.",
                        {byteString(m_model->selectedBytes())}),
        {Localizer::text("Mettre à la corbeille"), Localizer::text("Annuler")}, Alert::Style::warning);
    // 0 is the index of the first button, the one that confirms. Any other answer leaves the files
    // and the ticks as they are.
    if (answer == 0)
        m_model->trashSelected();
}

void DuplicatesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Inside the window's page area the page takes the height of the view, so that its own
    // content scrolls and the action bar stays at the bottom.
    m_pageWatch.follow();
    fitPageArea();
    buildVisibleCards();
}

void DuplicatesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A taller view shows more cards once its layout has followed.
    QMetaObject::invokeMethod(this, &DuplicatesView::buildVisibleCards, Qt::QueuedConnection);
}

// Fixes the page's height to that of the surrounding viewport, less the parent layout's margins,
// plus the page's own outer room. With a viewport of 800, margins of 20 above and below and a room
// of 24, the height is 800 - 20 - 20 + 24 = 784. It never goes under 200, so a very low window
// still leaves a usable page.
void DuplicatesView::fitPageArea() {
    const QWidget* shown = m_pageWatch.viewport();
    // Without a viewport to follow or a parent layout to read margins from, the height is left as
    // it was.
    if (!shown || !parentWidget() || !parentWidget()->layout())
        return;
    const QMargins around = parentWidget()->layout()->contentsMargins();
    // The page's room beyond its layout rectangle counts in its own height.
    const int room = height() - OuterRoom::inner(this).height();
    setFixedHeight(qMax(200, shown->height() - around.top() - around.bottom() + room));
}

void DuplicatesView::chooseFolder() {
    const QString chosen = FileDialog::openFolder(
        this, Localizer::text("Choisis le dossier de photos et vidéos à analyser"), m_model->folder());
    // An empty path means that no folder was chosen; passing it on would drop the current results
    // for nothing.
    if (!chosen.isEmpty())
        m_model->setFolder(chosen);
}
