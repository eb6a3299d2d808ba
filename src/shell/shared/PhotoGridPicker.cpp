/*
 * Builds the picker dialog and runs it from first show to the handing over of the ticked assets.
 * The first show starts the load, which asks for access and then fetches; the answer reaches
 * showDenied or showAssets, which set the flags, fill the model and call sync. Clicks go to the
 * model, whose selectionChanged comes back to sync, so texts, buttons and the visible page are
 * derived in one place. Resizing recomputes the grid, and a pause in scrolling drops the
 * thumbnails no longer in view.
 */
#include "shell/shared/PhotoGridPicker.h"

#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Theme.h"
#include "shell/shared/PhotoGridModel.h"
#include "shell/shared/PhotoThumbDelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The gap between two cells; the delegate centres its square in a larger grid cell, so half of
// this lies on each side.
constexpr int spacing = 6;
constexpr int inset = 18;

QString rgb(const QColor& color) {
    return color.name(QColor::HexRgb);
}

// The button has no parent yet: the dialog takes it over when it goes into a layout. A primary
// button has no border, so its style takes three colours where the other takes four.
QPushButton* mintButton(const QString& text, bool primary, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Fonts::system(13, QFont::DemiBold));
    button->setMinimumHeight(34);
    const QString style =
        primary ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 9px; "
                                 "padding: 0 18px; }"
                                 "QPushButton:pressed { background: %3; }")
                      .arg(rgb(Theme::mint), rgb(Theme::onAccent), rgb(Theme::mint.darker(115)))
                : QStringLiteral(
                      "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 9px; "
                      "padding: 0 18px; } QPushButton:pressed { background: %4; }")
                      .arg(rgb(Theme::selected), rgb(Theme::text), rgb(Theme::muted.darker(160)),
                           rgb(Theme::card));
    button->setStyleSheet(style);
    return button;
}

QLabel* centredMessage(const QString& text, const QColor& color, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Fonts::system(14));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(color)));
    label->setContentsMargins(30, 30, 30, 30);
    return label;
}

} // namespace

// The label, body, grid and button pointers have no initial value in the class, so nothing here
// may call sync or layOutGrid before the widgets are made.
PhotoGridPicker::PhotoGridPicker(OnAdd onAdd, QWidget* parent)
    : QDialog(parent), m_onAdd(std::move(onAdd)), m_model(new PhotoGridModel(this)) {
    setObjectName("photoGridPicker");
    setWindowTitle(Localizer::text("Choisis dans tes photos"));
    setMinimumSize(760, 600);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::background);
    colours.setColor(QPalette::WindowText, Theme::text);
    colours.setColor(QPalette::Base, Theme::background);
    colours.setColor(QPalette::Text, Theme::text);
    setPalette(colours);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(inset, inset, inset, inset);
    auto* title = new QLabel(Localizer::text("Choisis dans tes photos"));
    title->setObjectName("pickerTitle");
    title->setFont(Fonts::rounded(20, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(Theme::text)));
    m_countLabel = new QLabel;
    m_countLabel->setObjectName("selectionCount");
    m_countLabel->setFont(Fonts::system(14));
    m_countLabel->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(Theme::muted)));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_countLabel);
    column->addLayout(header);

    m_body = new QStackedWidget;
    m_grid = new QListView;
    m_grid->setObjectName("photoGrid");
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    // The view may measure one item and use that for the rest, which holds because the delegate's
    // sizeHint is the same for each row.
    m_grid->setUniformItemSizes(true);
    // Items are laid out 2000 at a time with events handled in between, so a very large library
    // does not freeze the window.
    m_grid->setLayoutMode(QListView::Batched);
    m_grid->setBatchSize(2000);
    // Ticks live in the model, not in the view's own selection, so the view must not keep a second
    // one.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setFrameShape(QFrame::NoFrame);
    // A scroll bar that came and went would change the viewport width, and with it the column
    // count worked out in layOutGrid.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->verticalScrollBar()->setSingleStep(24);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new PhotoThumbDelegate(m_model, m_grid));
    m_grid->setStyleSheet(
        QStringLiteral("QListView { background: %1; border: none; }"
                       "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 30px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(rgb(Theme::background), rgb(Theme::muted.darker(170))));
    connect(m_grid, &QListView::clicked, this,
            [this](const QModelIndex& index) { m_model->toggle(index.row()); });
    auto* gridFrame = new QWidget;
    auto* gridInset = new QVBoxLayout(gridFrame);
    // A cell keeps at least 3 points of gap on each side, so 18 - 3 = 15 on the left lines the
    // pictures up with the header. On the right 10 more are taken off for the width of the scroll
    // bar, which leaves 5.
    gridInset->setContentsMargins(inset - spacing / 2, 0, inset - spacing / 2 - 10, 0);
    gridInset->addWidget(m_grid);
    // The order of the three pages matters, as sync picks them by number: 0 the grid, 1 access
    // denied, 2 no photo found.
    m_body->addWidget(gridFrame);
    m_body->addWidget(centredMessage(
        Localizer::text(
            "Ferrolin ne peut pas lire ta photothèque dans le dossier Images\u00a0: ses droits d'accès en "
            "refusent la lecture."),
        Theme::coral, "deniedMessage"));
    m_body->addWidget(centredMessage(Localizer::text("Aucune photo trouvée dans le dossier Images."),
                                   Theme::muted, "emptyMessage"));
    column->addWidget(m_body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(inset, inset, inset, inset);
    buttons->setSpacing(10);
    auto* cancelButton = mintButton(Localizer::text("Annuler"), false, "cancelButton");
    m_clearButton = mintButton(Localizer::text("Tout décocher"), false, "clearButton");
    m_addButton = mintButton(Localizer::text("Ajouter"), true, "addButton");
    // Return presses this button even with nothing ticked; add then just closes the picker.
    m_addButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(m_clearButton);
    buttons->addWidget(m_addButton);
    column->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clearButton, &QPushButton::clicked, m_model, &PhotoGridModel::clearSelection);
    connect(m_addButton, &QPushButton::clicked, this, &PhotoGridPicker::add);
    connect(m_model, &PhotoGridModel::selectionChanged, this, &PhotoGridPicker::sync);

    // Thumbnails of cells scrolled out of view are no longer worth making.
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(60);
    connect(settle, &QTimer::timeout, this, &PhotoGridPicker::cancelHiddenThumbnails);
    // Starting a timer that is already running begins its 60 ms anew, so the cancelling waits for
    // the scrolling to pause instead of running at each step.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, settle, qOverload<>(&QTimer::start));
    // Sets the first texts and hides the clear button, once the widgets it touches exist.
    sync();
}

// open() returns at once, without waiting for the user. The picker is deleted after it closes, so
// a caller that keeps the pointer must not use it past that point.
PhotoGridPicker* PhotoGridPicker::present(QWidget* parent, OnAdd onAdd) {
    auto* picker = new PhotoGridPicker(std::move(onAdd), parent);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    picker->open();
    return picker;
}

// A dialog can be shown more than once; the flag keeps the load to the first time. The grid is
// laid out here too, as the viewport may have had no real size before.
void PhotoGridPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
    layOutGrid();
}

void PhotoGridPicker::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOutGrid();
}

// The fetch starts inside the authorization answer, so it never runs without access; a status
// other than authorized ends on the denied page.
void PhotoGridPicker::load() {
    PhotoLibrary::requestAuthorization(this, [this](PhotoLibrary::AuthorizationStatus status) {
        if (status != PhotoLibrary::AuthorizationStatus::authorized) {
            showDenied();
            return;
        }
        const auto show = [this](QList<PhotoAsset> assets) { showAssets(std::move(assets)); };
        m_jobs.keep(PhotoLibrary::fetchAssets(this, show), Background::Leaving::letFinish);
    });
}

// A refusal also counts as loaded. The model is emptied, so nothing ticked earlier can be added.
void PhotoGridPicker::showDenied() {
    m_denied = true;
    m_loaded = true;
    m_model->setAssets({});
    sync();
}

// Clears an earlier refusal, so the last answer wins. The flags are set before the model changes,
// so a sync set off by that change already sees them.
void PhotoGridPicker::showAssets(QList<PhotoAsset> assets) {
    m_denied = false;
    m_loaded = true;
    m_model->setAssets(std::move(assets));
    sync();
}

// With nothing ticked the label is a hint and the clear button is hidden; with 3 ticked the label
// reads "3 sélectionnés" and the add button "Ajouter (3)".
void PhotoGridPicker::sync() {
    const int count = m_model->selectedCount();
    m_countLabel->setText(count == 0 ? Localizer::text("Clique pour cocher")
                                     : Localizer::plural("one:%@ sélectionné|other:%@ sélectionnés", count,
                                                         {countString(count)}));
    m_clearButton->setVisible(count > 0);
    m_addButton->setText(count == 0 ? Localizer::text("Ajouter")
                                    : Localizer::text("Ajouter (%@)", {countString(count)}));
    // The refusal is tested first because it leaves the model empty as well and would otherwise
    // look like a library without photos. Until an answer comes, the empty grid stays up, so the
    // "no photo" message does not flash during loading.
    if (m_denied)
        m_body->setCurrentIndex(1);
    else if (m_loaded && m_model->rowCount() == 0)
        m_body->setCurrentIndex(2);
    else
        m_body->setCurrentIndex(0);
}

// Columns at least 110 points wide with 6 points between them, sharing the width.
void PhotoGridPicker::layOutGrid() {
    // With a viewport 730 wide, 730 / 116 gives 6 columns and 730 / 6 gives cells 121 wide;
    // rounding down keeps 6 * 121 = 726 within the width. At 100 wide the division gives 0, so one
    // column of the minimum 116 is used.
    const int width = m_grid->viewport()->width();
    if (width <= 0)
        return;
    const int columns = std::max(1, width / (PhotoThumbDelegate::cellSize + spacing));
    const int cellWidth = std::max(PhotoThumbDelegate::cellSize + spacing, width / columns);
    const QSize gridSize(cellWidth, PhotoThumbDelegate::cellSize + spacing);
    // Setting a grid size lays the items out again, so an unchanged one is left alone during a
    // resize.
    if (m_grid->gridSize() != gridSize)
        m_grid->setGridSize(gridSize);
}

// visualRect answers in viewport coordinates, hence the comparison with the viewport's own
// rectangle. A cell partly in view keeps its request; a row the model no longer has gives an empty
// rectangle and counts as hidden.
void PhotoGridPicker::cancelHiddenThumbnails() {
    const QRect visible = m_grid->viewport()->rect();
    m_model->cancelThumbnailsOutside(
        [this, visible](int row) { return visible.intersects(m_grid->visualRect(m_model->index(row))); });
}

// A second click before the closed picker is deleted does nothing.
void PhotoGridPicker::add() {
    if (m_added)
        return;
    m_added = true;
    // The assets and the handler are copied before accept(), so nothing of the picker is read
    // afterwards, even if the handler runs an event loop in which the picker is deleted. The
    // handler comes after the closing, so a window it opens does not find the sheet still up.
    const QList<PhotoAsset> kept = m_model->selectedAssets();
    const OnAdd handler = m_onAdd;
    accept();
    if (!kept.isEmpty() && handler)
        handler(kept);
}
