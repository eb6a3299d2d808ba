#include "space/SpaceView.h"

#include "platform/Workspace.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "space/CaptureList.h"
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
    card->contentLayout()->addLayout(row);
    return card;
}

} // namespace

SpaceView::SpaceView(QWidget* parent) : QWidget(parent), spaceModel(new SpaceModel(this)) {
    setObjectName("spaceView");
    QVBoxLayout* layout = flushColumn(this, 20);
    layout->addLayout(
        pageHeader(Localizer::text("Espace et captures"),
                   Localizer::text("Vois où va la place sur cet ordinateur, et retrouve facilement les "
                                   "captures d'écran et enregistrements qui traînent."),
                   "spaceTitle", "spaceIntro"));

    layout->addWidget(diskCard());
    layout->addWidget(capturesCard());
    layout->addStretch();

    connect(spaceModel, &SpaceModel::changed, this, &SpaceView::sync);
    sync();
    OuterRoom::reservePage(this);
}

QWidget* SpaceView::waitingRow(const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->addStretch();
    line->addWidget(new Spinner);
    line->addStretch();
    return row;
}

QWidget* SpaceView::diskCard() {
    NeonCard* card = refreshableCard("diskCard", Localizer::text("Répartition de l'espace"), "diskRefresh",
                                     [this] { spaceModel->loadDiskBreakdown(); });
    auto* column = card->contentLayout();
    capacity = textLabel(QString(), Fonts::system(13), Theme::muted);
    capacity->setObjectName("diskCapacity");
    column->addWidget(capacity);
    diskWaiting = waitingRow("diskWaiting");
    column->addWidget(diskWaiting);
    diskEmpty = textLabel(Localizer::text("Rien à montrer pour l'instant."), Fonts::system(13), Theme::muted);
    diskEmpty->setObjectName("diskEmpty");
    column->addWidget(diskEmpty);
    diskList = new QWidget;
    diskList->setObjectName("diskList");
    diskListLayout = flushColumn(diskList, 10);
    column->addWidget(diskList);
    QColor faint = Theme::muted;
    faint.setAlphaF(0.8);
    diskNote = textLabel(
        Localizer::text("C'est juste pour information : rien ici ne peut être supprimé depuis cet écran."),
        Fonts::system(11.5), faint);
    diskNote->setObjectName("diskNote");
    column->addWidget(diskNote);
    return card;
}

QWidget* SpaceView::capturesCard() {
    NeonCard* card = refreshableCard("capturesCard", Localizer::text("Captures d'écran et enregistrements"),
                                     "capturesRefresh", [this] { spaceModel->loadCaptures(); });
    auto* column = card->contentLayout();
    auto* explanation = textLabel(
        Localizer::text("Cherche dans Bureau, Téléchargements, Documents et Images les fichiers que "
                        "le système nomme automatiquement quand tu fais une capture ou un "
                        "enregistrement d'écran."),
        Fonts::system(13), Theme::muted);
    explanation->setObjectName("capturesExplanation");
    column->addWidget(explanation);
    message = textLabel(QString(), Fonts::system(13, QFont::DemiBold), Theme::mint);
    message->setObjectName("capturesMessage");
    column->addWidget(message);
    capturesWaiting = waitingRow("capturesWaiting");
    column->addWidget(capturesWaiting);
    capturesEmpty = textLabel(Localizer::text("Aucune capture ni enregistrement trouvé."), Fonts::system(13),
                              Theme::muted);
    capturesEmpty->setObjectName("capturesEmpty");
    column->addWidget(capturesEmpty);
    summary = textLabel(QString(), Fonts::system(13, QFont::DemiBold), Theme::text);
    summary->setObjectName("capturesSummary");
    column->addWidget(summary);

    listModel = new CaptureListModel(spaceModel, this);
    delegate = new CaptureRowDelegate(
        [this](const QString& url) { spaceModel->toggle(url); },
        [](const QString& url) { Workspace::openUrl(QUrl::fromLocalFile(url)); }, this);
    list = new QListView;
    list->setObjectName("capturesList");
    list->setModel(listModel);
    list->setItemDelegate(delegate);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::StrongFocus); // a list of choices: Tab reaches it, the arrow keys move in it
    FocusRing::ringCurrentItem(list);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet("QListView { background: transparent; }");
    column->addWidget(list);

    actions = new QWidget;
    actions->setObjectName("capturesActions");
    QHBoxLayout* row = flushRow(actions, 10);
    row->addWidget(namedButton(Localizer::text("Tout cocher"), false, "checkAll", [this] {
        QSet<QString> urls;
        for (const SpaceCaptureItem& item : spaceModel->captures())
            urls.insert(item.url);
        spaceModel->setChecked(urls);
    }));
    row->addWidget(namedButton(Localizer::text("Tout décocher"), false, "uncheckAll",
                               [this] { spaceModel->setChecked({}); }));
    row->addStretch();
    trash = new MintButton(QString(), MintButton::Kind::coral, {});
    trash->setShape(Fonts::system(14, QFont::DemiBold), QMargins(16, 10, 16, 10), 12);
    trash->setObjectName("trashButton");
    connect(trash, &QAbstractButton::clicked, this, [this] { spaceModel->setShowTrashConfirm(true); });
    row->addWidget(trash);
    column->addWidget(actions);
    return card;
}

void SpaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!spaceModel->hasScannedDisk())
        spaceModel->loadDiskBreakdown();
    if (!spaceModel->hasScannedCaptures())
        spaceModel->loadCaptures();
}

void SpaceView::syncDiskRows() {
    const QList<SpaceDiskEntry>& entries = spaceModel->diskEntries();
    QList<QUuid> ids;
    for (qsizetype i = 0; i < entries.size() && i < diskRows; ++i)
        ids.append(entries[i].id);
    if (ids == shownEntries)
        return;
    shownEntries = ids;
    clearLayout(diskListLayout);
    // The largest entry fills its track; the others are in proportion to it.
    const double scale = entries.isEmpty() ? 1.0 : double(qMax<qint64>(1, entries.first().sizeBytes));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const SpaceDiskEntry& entry = entries[i];
        auto* row = new QWidget;
        row->setObjectName(QString("diskRow_%1").arg(i));
        QVBoxLayout* column = flushColumn(row, 4);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* name = new ElidedLabel(entry.name, Fonts::system(13, QFont::Medium), Theme::text);
        name->setElideMode(Qt::ElideRight);
        name->setObjectName("diskRowName");
        line->addWidget(name, 1);
        auto* size = textLabel(byteString(entry.sizeBytes), Fonts::system(12.5), Theme::muted, false);
        size->setObjectName("diskRowSize");
        line->addWidget(size);
        column->addLayout(line);
        auto* bar = new SizeBar(double(entry.sizeBytes) / scale);
        bar->setObjectName("diskRowBar");
        column->addWidget(bar);
        diskListLayout->addWidget(row);
    }
}

void SpaceView::sync() {
    const SpaceModel& m = *spaceModel;
    capacity->setVisible(m.totalBytes() >= 1);
    capacity->setText(Localizer::text(
        "%@ utilisés sur %@ · %@ libres",
        {byteString(m.totalBytes() - m.freeBytes()), byteString(m.totalBytes()), byteString(m.freeBytes())}));
    const bool diskShown = !m.isLoadingDisk() && !m.diskEntries().isEmpty();
    diskWaiting->setVisible(m.isLoadingDisk());
    diskEmpty->setVisible(!m.isLoadingDisk() && m.diskEntries().isEmpty());
    diskList->setVisible(diskShown);
    diskNote->setVisible(diskShown);
    syncDiskRows();

    message->setVisible(m.message().has_value());
    message->setText(m.message().value_or(QString()));
    const bool listed = !m.isLoadingCaptures() && !m.captures().isEmpty();
    capturesWaiting->setVisible(m.isLoadingCaptures());
    capturesEmpty->setVisible(!m.isLoadingCaptures() && m.captures().isEmpty());
    summary->setVisible(listed);
    list->setVisible(listed);
    actions->setVisible(listed);
    qint64 total = 0;
    for (const SpaceCaptureItem& item : m.captures())
        total += item.sizeBytes;
    summary->setText(Localizer::text("%@ fichier(s) · %@ au total",
                                     {QString::number(m.captures().size()), byteString(total)}));
    listModel->refresh();
    const int rows = int(m.captures().size());
    const int rowHeight = rows > 0 ? list->sizeHintForRow(0) : 0;
    list->setFixedHeight(qMin(captureListHeight, rows * rowHeight));
    trash->setText(Localizer::text("Mettre à la Corbeille (%@)", {QString::number(m.checked().size())}));
    trash->setEnabled(!m.checked().isEmpty());
    trash->updateGeometry();

    if (m.showTrashConfirm() && !asking)
        confirmTrash();
}

void SpaceView::confirmTrash() {
    // One alert at a time, though the model may change while it is open.
    asking = true;
    // Return confirms; Escape and closing the alert cancel.
    const int answer = Alert::ask(
        this, Localizer::text("Mettre à la Corbeille ?"),
        Localizer::text("Les fichiers cochés seront envoyés à la Corbeille, récupérables normalement "
                        "jusqu'à ce qu'elle soit vidée."),
        {Localizer::text("Mettre à la Corbeille"), Localizer::text("Annuler")}, Alert::Style::warning);
    asking = false;
    spaceModel->setShowTrashConfirm(false);
    if (answer == 0)
        spaceModel->trashChecked();
}
