/*
 * Shows the explorer model's photos as a grid as tall as all its rows, which leaves scrolling to
 * the page around it. The list model holds just a row count and looks each photo up in the
 * explorer model, so sync() has to follow a change of the photos or of the number shown. Painting
 * drives the thumbnails: a cell without an image requests it, the ready signal repaints the
 * viewport, and each paint ends by dropping the requests of cells far from sight. Clicks and Space
 * go to the explorer model, whose selected() set the delegate reads back.
 */
#include "explorer/BackupPhotoGrid.h"

#include "explorer/ExplorerModel.h"
#include "explorer/RowList.h"
#include "i18n/Localizer.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

// One cell: the thumbnail filling a rounded square (or a symbol until it comes), the "VIDÉO"
// label of a video, and the check mark and mint border of a ticked photo.
class ThumbDelegate : public QStyledItemDelegate {
public:
    ThumbDelegate(ExplorerModel* model, BackupPhotoGrid* grid) : QStyledItemDelegate(grid), m_model(model), m_grid(grid) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {m_grid->cellSide(), m_grid->cellSide()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const BackupPhoto& photo = m_grid->photoModel()->photo(index.row());
        const bool ticked = m_model->selected().contains(photo.id());
        const int side = std::min(option.rect.width(), option.rect.height());
        const QRectF cell(option.rect.center().x() - side / 2.0, option.rect.top(), side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(cell, 8, 8);
        painter->setClipPath(shape);
        painter->fillRect(cell, Theme::card);

        const QImage image = m_model->cachedThumbnail(photo.id());
        if (!image.isNull()) {
            // Fill the square, cutting the overflow.
            const QSizeF scaled = QSizeF(image.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
            // A 4000 x 3000 image in a 110 cell scales to about 146.7 x 110, so the target starts
            // 18.3 left of the cell and the clip cuts both sides.
            const QRectF target(cell.center().x() - scaled.width() / 2, cell.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            painter->drawImage(target, image);
        } else {
            // Repeated at each paint while the image is missing, so a cell whose request
            // paintEvent() cancelled asks again once it is back in sight.
            m_model->requestThumbnail(photo);
            const qreal dpr = painter->device()->devicePixelRatioF();
            const QPixmap symbol = Icons::pixmap(photo.isVideo ? "film" : "photo", Theme::muted, 18, dpr);
            painter->drawPixmap(QPointF(cell.center().x() - 9, cell.center().y() - 9), symbol);
        }
        if (photo.isVideo) {
            const QFont font = Fonts::system(9, QFont::Bold);
            const QString text = Localizer::text("VIDÉO");
            const QFontMetrics metrics(font);
            const QRectF tag(cell.left() + 5, cell.bottom() - 5 - (metrics.height() + 4),
                             metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
            QPainterPath pill;
            pill.addRoundedRect(tag, 4, 4);
            painter->fillPath(pill, Theme::coral);
            painter->setFont(font);
            painter->setPen(Theme::onAccent);
            painter->drawText(tag, Qt::AlignCenter, text);
        }
        if (ticked) {
            const QRectF mark(cell.right() - 5 - 22, cell.top() + 5, 22, 22);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::onAccent);
            // A disc 16 wide under the 22 wide symbol, so that the photo does not show through the
            // symbol's transparent middle.
            painter->drawEllipse(mark.adjusted(3, 3, -3, -3));
            const qreal dpr = painter->device()->devicePixelRatioF();
            painter->drawPixmap(mark.topLeft(), Icons::pixmap("checkmark.circle.fill", Theme::mint, 22, dpr));
        }
        // The clip goes before the border is stroked: the 3 wide pen is centred on the outline,
        // and the clip would cut off its outer half.
        painter->setClipping(false);
        if (ticked)
            painter->strokePath(shape, QPen(Theme::mint, 3));
        if (FocusRing::itemShows(option))
            FocusRing::paint(painter, cell.adjusted(1, 1, -1, -1), 7);
        painter->restore();
    }

private:
    ExplorerModel* m_model;
    BackupPhotoGrid* m_grid;
};

} // namespace

BackupPhotoListModel::BackupPhotoListModel(ExplorerModel* model, QObject* parent)
    : QAbstractListModel(parent), m_model(model) {
    // Set without row signals, as no view is attached yet: the grid calls setModel() afterwards.
    m_shown = std::min<int>(model->shownPhotos(), model->photos().size());
}

int BackupPhotoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shown;
}

QVariant BackupPhotoListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return photo(index.row()).entry->path.section('/', -1);
    return {};
}

const BackupPhoto& BackupPhotoListModel::photo(int row) const {
    // The reference points into the explorer model's own list, so it must not be kept across a
    // change of the photos.
    return m_model->photos().at(row);
}

// Compares counts only, and changes m_shown between the begin and end calls as Qt requires. Going
// from 200 to 400 inserts rows 200 to 399; going from 400 to 150 removes rows 150 to 399. After a
// removal or with an equal count the rows may stand for other photos, so all of them are reported
// as changed.
void BackupPhotoListModel::sync() {
    const int wanted = std::min<int>(m_model->shownPhotos(), m_model->photos().size());
    if (wanted > m_shown) {
        beginInsertRows({}, m_shown, wanted - 1);
        m_shown = wanted;
        endInsertRows();
    } else if (wanted < m_shown) {
        beginRemoveRows({}, wanted, m_shown - 1);
        m_shown = wanted;
        endRemoveRows();
        if (m_shown > 0)
            emit dataChanged(index(0), index(m_shown - 1));
    } else if (m_shown > 0) {
        emit dataChanged(index(0), index(m_shown - 1));
    }
}

BackupPhotoGrid::BackupPhotoGrid(ExplorerModel* model, QWidget* parent)
    : QListView(parent), m_explorer(model), m_list(new BackupPhotoListModel(model, this)) {
    setModel(m_list);
    setItemDelegate(new ThumbDelegate(model, this));
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // The ticks live in the explorer model, so the view keeps no selection of its own beside them.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::ringCurrentItem(this);
    setStyleSheet("QListView { background: transparent; }");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(model, &ExplorerModel::thumbnailReady, this, [this] { viewport()->update(); });
    fitGrid();
}

int BackupPhotoGrid::cellSide() const {
    // As many columns as fit at 110 points or more, at most 150 points each. Each grid slot is a
    // cell and its gap, the last one's gap included: the view places a column only where a whole
    // slot fits.
    const int width = std::max(viewport()->width(), minCell + spacing);
    // At 600 wide, 600 / 118 gives 5 columns and 600 / 5 - 8 a side of 112; at 200 wide the single
    // column's 192 is cut to 150.
    const int columns = std::max(1, width / (minCell + spacing));
    return std::clamp(width / columns - spacing, minCell, maxCell);
}

void BackupPhotoGrid::fitGrid() {
    const int side = cellSide();
    setGridSize(QSize(side + spacing, side + spacing));
    const int width = std::max(viewport()->width(), minCell + spacing);
    const int columns = std::max(1, width / (side + spacing));
    // Rounds up to whole rows: 12 photos at 600 wide make 3 rows of 5 columns with slots of 120,
    // so the height is 3 * 120 - 8 = 352. Without photos the result would be -8, hence the floor
    // of 0.
    const int rows = (m_list->rowCount() + columns - 1) / columns;
    setFixedHeight(std::max(0, rows * (side + spacing) - spacing));
}

QSize BackupPhotoGrid::sizeHint() const {
    return {4 * (maxCell + spacing), height()};
}

void BackupPhotoGrid::sync() {
    // The list goes first, because fitGrid() computes the height from its row count.
    m_list->sync();
    fitGrid();
    viewport()->update();
}

// The grid has no hidden rows of its own to scroll to, so the request goes to the page and the
// hint is not used.
void BackupPhotoGrid::scrollTo(const QModelIndex& index, ScrollHint) {
    scrollPageTo(this, index);
}

void BackupPhotoGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Handled before the base class sees it; Space with a modifier, or without a current photo,
    // keeps the list view's own handling.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && current.isValid()) {
        m_explorer->toggle(m_list->photo(current.row()));
        return;
    }
    QListView::keyPressEvent(event);
}

void BackupPhotoGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitGrid();
}

void BackupPhotoGrid::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // Thumbnails asked for by cells that are no longer in sight are not made.
    const QRect visible = viewport()->visibleRegion().boundingRect().adjusted(0, -200, 0, 200);
    // The viewport is as tall as the whole grid, so its visible region, and not its size, tells
    // what the page shows. The 200 added above and below keep the requests of rows just out of
    // sight.
    QSet<QString> inSight;
    for (int row = 0; row < m_list->rowCount(); ++row)
        if (visualRect(m_list->index(row)).intersects(visible))
            inSight.insert(m_list->photo(row).id());
    // The function tells which requests stay. It runs after the base class has painted, when the
    // cells just drawn have made theirs.
    m_explorer->cancelThumbnails([&inSight](const QString& id) { return inSight.contains(id); });
}

void BackupPhotoGrid::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        m_explorer->toggle(m_list->photo(index.row()));
}

void BackupPhotoGrid::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    QMenu menu(this);
    // A copy, because the menu runs its own event loop, during which the model's photos may be
    // replaced.
    const BackupEntry entry = *m_list->photo(index.row()).entry;
    menu.addAction(Localizer::text("Ouvrir"), this, [this, entry] { m_explorer->openFile(entry); });
    menu.exec(event->globalPos());
}

void BackupPhotoGrid::wheelEvent(QWheelEvent* event) {
    // An ignored event goes on to the parent, so the wheel scrolls the page even with the pointer
    // over the grid.
    event->ignore();
}
