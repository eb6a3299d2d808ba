/*
 * Builds the page as two cards, one for the disk breakdown and one for the captures, and keeps
 * them in step with a SpaceModel. Data flows one way: buttons and row callbacks only call the
 * model, its changed() signal runs sync(), and sync() writes the model's state into widgets that
 * were all created up front. The confirmation alert follows the same path, since the button merely
 * raises a flag that sync() finds. The scans start when the page is first shown, not when it is
 * built.
 */
#include "space/SpaceView.h"

#include "i18n/Localizer.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/Spinner.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "space/CaptureList.h"
#include "space/SpaceLog.h"
#include "space/SpaceModel.h"
#include "space/SpaceWidgets.h"

#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace SpaceWidgets;

namespace {

// A card of the page: its title, then its "Actualiser" button at the end of the row.
NeonCard* refreshableCard(const QString& name, const QString& title, const QString& buttonName,
                          std::function<void()> refresh) {
    auto* card = new NeonCard(name, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(cardTitle(title), 1);
    row->addWidget(namedButton(Localizer::text("Actualiser"), false, buttonName, std::move(refresh)), 0,
                   Qt::AlignVCenter);
    // The row is the first item of the card's layout; the callers add their own widgets below it.
    card->contentLayout()->addLayout(row);
    return card;
}

} // namespace

SpaceView::SpaceView(QWidget* parent) : QWidget(parent), m_spaceModel(new SpaceModel(this)) {
    setObjectName("spaceView");
    QVBoxLayout* layout = flushColumn(this, 20);
    layout->addLayout(
        pageHeader(Localizer::text("Espace et captures"),
                   Localizer::text("Vois où va la place sur cet ordinateur, et retrouve facilement les "
                                   "captures d'écran et enregistrements qui traînent."),
                   "spaceTitle", "spaceIntro"));

    // Both cards must exist before sync() runs below, because they create the labels, lists and
    // buttons it writes to without checking for null.
    layout->addWidget(diskCard());
    layout->addWidget(capturesCard());
    layout->addStretch();

    connect(m_spaceModel, &SpaceModel::changed, this, &SpaceView::sync);
    sync();
    OuterRoom::reservePage(this);
}

// A spinner centred by the stretches on both sides. The wrapping widget lets sync() show or hide
// the whole row, margins included, with one call.
QWidget* SpaceView::waitingRow(const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->addStretch();
    line->addWidget(new Spinner(20, Theme::mint));
    line->addStretch();
    return row;
}

// Creates the widgets of every state of the card at once: waiting, empty and filled. sync() then
// decides which are visible, and syncDiskRows() fills the list, which starts without rows.
QWidget* SpaceView::diskCard() {
    NeonCard* card = refreshableCard("diskCard", Localizer::text("Répartition de l'espace"), "diskRefresh",
                                     [this] { m_spaceModel->loadDiskBreakdown(); });
    auto* column = card->contentLayout();
    // Empty until sync() words it from the model's totals.
    m_capacity = textLabel(QString(), Fonts::system(13), Theme::muted);
    m_capacity->setObjectName("diskCapacity");
    column->addWidget(m_capacity);
    m_diskWaiting = waitingRow("diskWaiting");
    column->addWidget(m_diskWaiting);
    m_diskEmpty = textLabel(Localizer::text("Rien à montrer pour l'instant."), Fonts::system(13), Theme::muted);
    m_diskEmpty->setObjectName("diskEmpty");
    column->addWidget(m_diskEmpty);
    m_diskList = new QWidget;
    m_diskList->setObjectName("diskList");
    m_diskListLayout = flushColumn(m_diskList, 10);
    column->addWidget(m_diskList);
    QColor faint = Theme::muted;
    faint.setAlphaF(0.8);
    m_diskNote =
        textLabel(Localizer::text(
                      "C'est juste pour information\u00a0: rien ici ne peut être supprimé depuis cet écran."),
                  Fonts::system(11.5), faint);
    m_diskNote->setObjectName("diskNote");
    column->addWidget(m_diskNote);
    return card;
}

// Like the disk card, creates the widgets of every state and leaves their visibility, counts and
// list height to sync(). The list, its model and its delegate work on the SpaceModel, which alone
// holds the ticks.
QWidget* SpaceView::capturesCard() {
    NeonCard* card = refreshableCard("capturesCard", Localizer::text("Captures d'écran et enregistrements"),
                                     "capturesRefresh", [this] { m_spaceModel->loadCaptures(); });
    auto* column = card->contentLayout();
    auto* explanation = textLabel(
        Localizer::text("Cherche dans Bureau, Téléchargements, Documents et Images les fichiers que "
                        "le système nomme automatiquement quand tu fais une capture ou un "
                        "enregistrement d'écran."),
        Fonts::system(13), Theme::muted);
    explanation->setObjectName("capturesExplanation");
    column->addWidget(explanation);
    m_message = textLabel(QString(), Fonts::system(13, QFont::DemiBold), Theme::mint);
    m_message->setObjectName("capturesMessage");
    column->addWidget(m_message);
    m_capturesWaiting = waitingRow("capturesWaiting");
    column->addWidget(m_capturesWaiting);
    m_capturesEmpty = textLabel(Localizer::text("Aucune capture ni enregistrement trouvé."), Fonts::system(13),
                              Theme::muted);
    m_capturesEmpty->setObjectName("capturesEmpty");
    column->addWidget(m_capturesEmpty);
    m_summary = textLabel(QString(), Fonts::system(13, QFont::DemiBold), Theme::text);
    m_summary->setObjectName("capturesSummary");
    column->addWidget(m_summary);

    m_listModel = new CaptureListModel(m_spaceModel, this);
    // The first callback ticks or unticks a capture in the model; the second opens it in an
    // application and only logs a failure.
    m_delegate = new CaptureRowDelegate([this](const QString& url) { m_spaceModel->toggle(url); },
                                        [](const QString& url) {
                                            if (!Workspace::openUrl(FileNames::urlOf(url)))
                                                qCWarning(lcSpace) << "No application opened a capture";
                                        },
                                        this);
    m_list = new QListView;
    m_list->setObjectName("capturesList");
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // What is chosen is the model's set of ticked urls, so the view's own selection would be a
    // second, unrelated state.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::StrongFocus); // a list of choices: Tab reaches it, the arrow keys move in it
    FocusRing::ringCurrentItem(m_list);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows share one height, which sync() also counts on when it multiplies the first row's height
    // by the number of rows.
    m_list->setUniformItemSizes(true);
    // Without this the view hears of mouse moves only while a button is held down.
    m_list->setMouseTracking(true);
    // Together with the style sheet below, lets the card show through instead of the list painting
    // its own background.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet("QListView { background: transparent; }");
    column->addWidget(m_list);

    m_actions = new QWidget;
    m_actions->setObjectName("capturesActions");
    QHBoxLayout* row = flushRow(m_actions, 10);
    // The set is gathered first and handed over in one call, so the page is synced once rather
    // than once for each capture, as repeated toggles would do.
    row->addWidget(namedButton(Localizer::text("Tout cocher"), false, "checkAll", [this] {
        QSet<QString> urls;
        for (const SpaceCaptureItem& item : m_spaceModel->captures())
            urls.insert(item.url);
        m_spaceModel->setChecked(urls);
    }));
    row->addWidget(namedButton(Localizer::text("Tout décocher"), false, "uncheckAll",
                               [this] { m_spaceModel->setChecked({}); }));
    row->addStretch();
    m_trash = new MintButton(QString(), MintButton::Kind::coral, {});
    m_trash->setShape(Fonts::system(14, QFont::DemiBold), QMargins(16, 10, 16, 10), 12);
    m_trash->setObjectName("trashButton");
    // Moves nothing yet: raising the flag emits changed(), and sync() opens the alert.
    connect(m_trash, &QAbstractButton::clicked, this, [this] { m_spaceModel->setShowTrashConfirm(true); });
    row->addWidget(m_trash);
    column->addWidget(m_actions);
    return card;
}

// Starts each scan the first time the page is shown. Coming back to the page keeps the earlier
// results, and from then on only the refresh buttons scan again.
void SpaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_spaceModel->hasScannedDisk())
        m_spaceModel->loadDiskBreakdown();
    if (!m_spaceModel->hasScannedCaptures())
        m_spaceModel->loadCaptures();
}

// Rebuilds the disk rows, but only when the entries to show differ from those on screen. sync()
// calls this on every change of the model, including each tick of a capture, which leaves the disk
// rows as they are.
void SpaceView::syncDiskRows() {
    const QList<SpaceDiskEntry>& entries = m_spaceModel->diskEntries();
    QList<QUuid> ids;
    // The entries come sorted largest first, so stopping at diskRows keeps the largest ones.
    for (qsizetype i = 0; i < entries.size() && i < diskRows; ++i)
        ids.append(entries[i].id);
    // Each scan gives its entries fresh ids, so equal ids mean the same scan. A new scan with
    // entries rebuilds the rows even if names and sizes are the same.
    if (ids == m_shownEntries)
        return;
    m_shownEntries = ids;
    clearLayout(m_diskListLayout);
    // The largest entry fills its track; the others are in proportion to it.
    const double scale = entries.isEmpty() ? 1.0 : double(qMax<qint64>(1, entries.first().sizeBytes));
    // Runs over the ids, which are already cut to diskRows, and not over all the entries; both
    // lists share the same indexes.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const SpaceDiskEntry& entry = entries[i];
        auto* row = new QWidget;
        row->setObjectName(QString("diskRow_%1").arg(i));
        QVBoxLayout* column = flushColumn(row, 4);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* name =
            new ElidedLabel(FileNames::shown(entry.name), Fonts::system(13, QFont::Medium), Theme::text);
        name->setElideMode(Qt::ElideRight);
        name->setObjectName("diskRowName");
        line->addWidget(name, 1);
        auto* size = textLabel(byteString(entry.sizeBytes), Fonts::system(12.5), Theme::muted, false);
        size->setObjectName("diskRowSize");
        line->addWidget(size);
        column->addLayout(line);
        // With a largest entry of 8 GB, an entry of 2 GB gets 0.25 and the largest itself 1.0.
        auto* bar = new SizeBar(double(entry.sizeBytes) / scale);
        bar->setObjectName("diskRowBar");
        column->addWidget(bar);
        m_diskListLayout->addWidget(row);
    }
}

// Writes the model's whole state into the widgets, whatever has changed, so it can run at any time
// and any number of times. The check for the confirmation stays last: the alert holds up the rest
// of this call, and the page behind it is up to date by then.
void SpaceView::sync() {
    const SpaceModel& m = *m_spaceModel;
    // The total is 0 until a scan has delivered, or when the volume's capacity could not be read;
    // the line is hidden then.
    m_capacity->setVisible(m.totalBytes() >= 1);
    // Used space is the total less the free space: 500 GB with 120 GB free reads as 380 GB used.
    m_capacity->setText(Localizer::text(
        "%@ utilisés sur %@ · %@ libres",
        {byteString(m.totalBytes() - m.freeBytes()), byteString(m.totalBytes()), byteString(m.freeBytes())}));
    // Exactly one of spinner, empty text and list is visible. During a new scan the model still
    // holds the old entries, so the loading flag has to be tested as well as the list.
    const bool diskShown = !m.isLoadingDisk() && !m.diskEntries().isEmpty();
    m_diskWaiting->setVisible(m.isLoadingDisk());
    m_diskEmpty->setVisible(!m.isLoadingDisk() && m.diskEntries().isEmpty());
    m_diskList->setVisible(diskShown);
    m_diskNote->setVisible(diskShown);
    syncDiskRows();

    m_message->setVisible(m.message().has_value());
    m_message->setText(m.message().value_or(QString()));
    setTextColor(m_message, m.messageIsFailure() ? Theme::coral : Theme::mint);
    // The same three states as for the disk; the summary and the action buttons come and go with
    // the list.
    const bool listed = !m.isLoadingCaptures() && !m.captures().isEmpty();
    m_capturesWaiting->setVisible(m.isLoadingCaptures());
    m_capturesEmpty->setVisible(!m.isLoadingCaptures() && m.captures().isEmpty());
    m_summary->setVisible(listed);
    m_list->setVisible(listed);
    m_actions->setVisible(listed);
    // Adds up all the listed captures, ticked or not.
    qint64 total = 0;
    for (const SpaceCaptureItem& item : m.captures())
        total += item.sizeBytes;
    m_summary->setText(Localizer::plural("one:%@ fichier · %@ au total|other:%@ fichiers · %@ au total",
                                         m.captures().size(),
                                         {countString(m.captures().size()), byteString(total)}));
    // Before the height is worked out, since the size hint below is asked for a row of this list
    // model.
    m_listModel->refresh();
    const int rows = int(m.captures().size());
    // Without rows there is no first row to measure: Qt would answer -1, so the height is taken as
    // 0.
    const int rowHeight = rows > 0 ? m_list->sizeHintForRow(0) : 0;
    // Three rows of 40 pixels ask for 120; once the rows need more than captureListHeight, the
    // list keeps that height and scrolls.
    m_list->setFixedHeight(qMin(captureListHeight, rows * rowHeight));
    m_trash->setText(Localizer::text("Mettre à la Corbeille (%@)", {countString(m.checked().size())}));
    m_trash->setEnabled(!m.checked().isEmpty());
    m_trash->updateGeometry();

    // The flag stays raised while the alert is open, so a scan that ends meanwhile comes through
    // here again; m_asking keeps that call from opening a second alert.
    if (m.showTrashConfirm() && !m_asking)
        confirmTrash();
}

void SpaceView::confirmTrash() {
    // One alert at a time, though the model may change while it is open.
    m_asking = true;
    // Return confirms; Escape and closing the alert cancel.
    const int answer = Alert::ask(
        this, Localizer::text("Mettre à la Corbeille\u00a0?"),
        Localizer::text("Les fichiers cochés seront envoyés à la Corbeille, récupérables normalement "
                        "jusqu'à ce qu'elle soit vidée."),
        {Localizer::text("Mettre à la Corbeille"), Localizer::text("Annuler")}, Alert::Style::warning);
    m_asking = false;
    // Must come before the move: m_asking is already false, so with the flag still raised the
    // changed() sent by trashChecked() would make sync() ask again.
    m_spaceModel->setShowTrashConfirm(false);
    // 0 is the first button of the list given to the alert, the one that confirms. Any other
    // answer leaves files and ticks untouched.
    if (answer == 0)
        m_spaceModel->trashChecked();
}
