/*
 * Shows rows of symbols, texts and buttons through a list view, its model and one painting
 * delegate. setRows fills the model, which hands out a row on request; the view then sets its own
 * height from the delegate's size hints, so that the surrounding page does the scrolling unless
 * the list is too tall. Painting and clicks both take the button places from buttonRects, given
 * the item's rectangle less the gap under it, so what is drawn and what answers a click agree. A
 * change to the gap or the button measures has to keep that so.
 */
#include "explorer/RowList.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

const QFont& buttonFont() {
    static const QFont font = Fonts::system(14, QFont::DemiBold);
    return font;
}

QFont subtitleFont() {
    return Fonts::system(11);
}

QFont trailingFont() {
    return Fonts::system(12);
}

int buttonHeight() {
    return QFontMetrics(buttonFont()).height() + 20;
}

int buttonWidth(const QString& title) {
    return QFontMetrics(buttonFont()).horizontalAdvance(title) + 36;
}

// The button rectangles of a row, right to left from the row's inner right edge.
QList<QRect> buttonRects(const QRect& row, const RowListRow& data) {
    // QRect::right() is the last pixel inside, hence the + 1 below. In a row from x 0 to 399, the
    // last button, 80 wide, covers 306 to 385; the one before it ends at 295, ten pixels clear.
    QList<QRect> rects;
    int right = row.right() - 14;
    const int height = buttonHeight();
    for (qsizetype i = data.buttons.size() - 1; i >= 0; --i) {
        const int width = buttonWidth(data.buttons[i].title);
        // Prepending undoes the backward walk: the rectangle at index i belongs to
        // data.buttons[i], which paint and buttonClicked rely on.
        rects.prepend(QRect(right - width + 1, row.center().y() - height / 2, width, height));
        right -= width + 10;
    }
    return rects;
}

// Takes whole rows from the model's row() rather than through data roles; of the index it uses the
// row number and no more.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(RowListModel* model, QFont titleFont, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model), m_titleFont(std::move(titleFont)) {}

    // The taller of the text block and the buttons decides. With a title of 20, a subtitle of 14
    // and buttons of 37, the text needs 36, so the row is 37 + 16 = 53 high.
    static int rowHeight(const QFont& titleFont, const RowListRow& row) {
        int content = QFontMetrics(titleFont).height();
        if (!row.subtitle.isEmpty())
            content += 2 + QFontMetrics(subtitleFont()).height();
        if (!row.buttons.isEmpty())
            content = std::max(content, buttonHeight());
        return content + 16;
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The gap is part of the item's height; paint, buttonRect and mouseReleaseEvent each take
        // it off again to find the visible row.
        return {100, rowHeight(m_titleFont, m_model->row(index.row())) + RowListView::gap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Fetched once for the whole paint, since each call may build the row anew.
        const RowListRow row = m_model->row(index.row());
        const QRect rect = option.rect.adjusted(0, 0, 0, -RowListView::gap);
        // The view paints its other rows with the same painter, so the pen, font and render hint
        // set here must not outlive this call.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), 12, 12);
        painter->fillPath(shape, Theme::selected);

        int left = rect.left() + 14;
        const qreal dpr = painter->device()->devicePixelRatioF();
        const QPixmap symbol = Icons::pixmap(row.symbol, row.symbolColor, 18, dpr);
        // The 18 pixel symbol sits in a column 20 wide, one pixel in; after ten more pixels the
        // text starts, 44 from the row's left edge.
        painter->drawPixmap(left + 1, rect.center().y() - 9, symbol);
        left += 20 + 10;

        const QList<QRect> buttons = buttonRects(rect, row);
        // From here `right` moves left past each thing drawn, and the title gets what remains. In
        // a row from 0 to 399 without buttons it starts at 385; a chevron brings it to 366 and a
        // trailing text 50 wide to 310, which leaves 310 - 44 = 266 for the title.
        int right = buttons.isEmpty() ? rect.right() - 14 : buttons.first().left() - 10;
        if (row.chevron) {
            painter->drawPixmap(right - 11 + 1, rect.center().y() - 5, Icons::pixmap("chevron.right", Theme::muted, 11, dpr));
            right -= 11 + 8;
        }
        if (!row.trailing.isEmpty()) {
            painter->setFont(trailingFont());
            const int width = QFontMetrics(trailingFont()).horizontalAdvance(row.trailing);
            painter->setPen(Theme::muted);
            painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                              row.trailing);
            right -= width + 6;
        }
        const QFontMetrics titleMetrics(m_titleFont);
        // In a row too narrow for its buttons and trailing text the difference is negative; the
        // title then gets no width.
        const int textWidth = std::max(0, right - left);
        const int titleHeight = titleMetrics.height();
        // Includes the two pixels between the lines, so that both lines are centred as one block;
        // they are taken off again where the subtitle is drawn.
        const int subtitleHeight = row.subtitle.isEmpty() ? 0 : 2 + QFontMetrics(subtitleFont()).height();
        const int top = rect.center().y() - (titleHeight + subtitleHeight) / 2;
        painter->setFont(m_titleFont);
        painter->setPen(Theme::text);
        painter->drawText(QRect(left, top, textWidth, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                          titleMetrics.elidedText(row.title, Qt::ElideMiddle, textWidth));
        if (!row.subtitle.isEmpty()) {
            painter->setFont(subtitleFont());
            painter->setPen(Theme::muted);
            painter->drawText(QRect(left, top + titleHeight + 2, textWidth, subtitleHeight - 2),
                              Qt::AlignVCenter | Qt::AlignLeft,
                              QFontMetrics(subtitleFont()).elidedText(row.subtitle, Qt::ElideRight, textWidth));
        }
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const RowListButton& button = row.buttons[i];
            QPainterPath pill;
            // The 1.5 pixel outline is centred on the path, so half of it, 0.75, would fall
            // outside the button's rectangle without this inset. Filled buttons take the same
            // inset to stay the same size.
            const QRectF box = QRectF(buttons[i]).adjusted(0.75, 0.75, -0.75, -0.75);
            pill.addRoundedRect(box, 12, 12);
            if (button.primary) {
                painter->fillPath(pill, Theme::mint);
                painter->setPen(Theme::onAccent);
            } else {
                painter->fillPath(pill, Theme::selected);
                painter->strokePath(pill, QPen(Theme::mint, 1.5));
                painter->setPen(Theme::mint);
            }
            painter->setFont(buttonFont());
            painter->drawText(buttons[i], Qt::AlignCenter, button.title);
        }
        // The ring lies one pixel inside the row with a radius of 11 instead of 12, which keeps it
        // parallel to the rounded corners.
        if (FocusRing::itemShows(option))
            FocusRing::paint(painter, QRectF(rect).adjusted(1, 1, -1, -1), 11);
        painter->restore();
    }

private:
    RowListModel* m_model;
    QFont m_titleFont;
};

} // namespace

void scrollPageTo(QAbstractItemView* view, const QModelIndex& index) {
    QScrollArea* page = pageAround(view);
    if (!index.isValid() || !page)
        return;
    const QRect item = view->visualRect(index);
    // ensureVisible works in the coordinates of the page's inner widget, not of the list's
    // viewport.
    const QPoint centre = view->viewport()->mapTo(page->widget(), item.center());
    // ensureVisible takes a point and margins around it: the centre with half the item's size
    // brings in the whole item, and 8 pixels more. An item 60 high gets a vertical margin of 38.
    page->ensureVisible(centre.x(), centre.y(), item.width() / 2 + 8, item.height() / 2 + 8);
}

void RowListModel::setRows(QList<RowListRow> rows) {
    // Read before the rows are moved into the closure below, which then owns them.
    const int count = int(rows.size());
    beginResetModel();
    m_count = count;
    m_make = [rows = std::move(rows)](int row) { return rows.at(row); };
    // Rows given as a list may differ in height, some having a subtitle or buttons, so fitHeight
    // must measure each one.
    m_uniform = false;
    endResetModel();
}

void RowListModel::setRows(int count, RowMaker make) {
    beginResetModel();
    m_count = std::max(count, 0);
    m_make = std::move(make);
    m_uniform = true;
    endResetModel();
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count)
        return {};
    // The text roles serve accessibility and the view's keyboard search; the delegate does not go
    // through here.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_make(index.row()).title;
    return {};
}

RowListView::RowListView(const QFont& titleFont, QWidget* parent) : QListView(parent), m_model(new RowListModel(this)) {
    setModel(m_model);
    setItemDelegate(new RowDelegate(m_model, titleFont, this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus); // a list of choices: Tab reaches it, the arrow keys move in it
    FocusRing::ringCurrentItem(this);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel); // when it scrolls itself
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; }");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowListView::setRows(QList<RowListRow> rows) {
    m_model->setRows(std::move(rows));
    // Undoes what the other overload sets, as one view may be given both kinds of rows in turn.
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    fitHeight();
    verticalScrollBar()->setValue(0);
}

void RowListView::setRows(int count, RowListModel::RowMaker make) {
    m_model->setRows(count, std::move(make));
    // The view then measures the first row alone and places the others by it, a few thousand at a
    // time between two turns of the event loop: placing a hundred thousand rows at once would
    // hold the window for tens of milliseconds.
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(4096);
    // Comes after the model is filled, because the height is measured from its rows.
    fitHeight();
    verticalScrollBar()->setValue(0); // a list that scrolls itself shows its new rows from the top
}

void RowListView::fitHeight() {
    // As tall as the rows: the page scrolls, the list does not. A widget is at most
    // QWIDGETSIZE_MAX pixels tall, though (some 280,000 rows): a longer list would lose the rows
    // past that, so it scrolls itself, as tall as the page shows, and the page scrolls to it.
    const int rows = m_model->rowCount();
    // Kept in 64 bits until compared with `tallest`: 40 million rows of 60 pixels make 2.4
    // billion, more than an int holds.
    qint64 height = 0;
    // Uniform rows need one measurement, and so one row made, whatever their number.
    if (m_model->uniformRows() && rows > 0) {
        height = qint64(sizeHintForRow(0)) * rows;
    } else {
        for (int row = 0; row < rows; ++row)
            height += sizeHintForRow(row);
    }
    // Nothing follows the last row, so its gap is dropped: three items of 60 make 180 - 6 = 174.
    // An empty list has height 0.
    height = std::max<qint64>(height - (rows > 0 ? gap : 0), 0);
    m_scrollsItself = height > tallest;
    setVerticalScrollBarPolicy(m_scrollsItself ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!m_scrollsItself) {
        setFixedHeight(int(height));
        return;
    }
    m_pageWatch.follow();
    const QScrollArea* page = m_pageWatch.page();
    // At least four rows high, even in a very short page. With no page found yet those four rows
    // stand until showEvent or the page watch calls this again.
    setFixedHeight(std::max(page ? page->viewport()->height() : 0, 4 * sizeHintForRow(0)));
}

void RowListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // Placed in its page only now: a list that scrolls itself takes the page's height.
    if (m_scrollsItself)
        fitHeight();
}

// `row` must be one of the model's rows, since the model makes it without a range check; a button
// number past the row's last gives an empty rectangle.
QRect RowListView::buttonRect(int row, int button) const {
    const QModelIndex index = m_model->index(row);
    const QRect rect = visualRect(index).adjusted(0, 0, 0, -gap);
    const QList<QRect> rects = buttonRects(rect, m_model->row(row));
    return button < rects.size() ? rects.at(button) : QRect();
}

void RowListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The list moves first: scrollPageTo reads the item's place from visualRect, which is only
    // right once the list's own scrolling is done.
    if (m_scrollsItself)
        QListView::scrollTo(index, hint);
    scrollPageTo(this, index);
}

void RowListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const QRect rect = visualRect(index).adjusted(0, 0, 0, -gap);
    // indexAt also finds the row above when the point is in the gap; of an item 60 high only the
    // upper 54 pixels answer.
    if (!rect.contains(event->position().toPoint()))
        return;
    const QList<QRect> rects = buttonRects(rect, m_model->row(index.row()));
    // Buttons are tried before the row, and the return keeps one click from being reported as
    // both.
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position().toPoint())) {
            emit buttonClicked(index.row(), static_cast<int>(i));
            return;
        }
    emit rowClicked(index.row());
}

void RowListView::wheelEvent(QWheelEvent* event) {
    // The page scrolls. A list that scrolls itself does so once the page has brought all of it
    // in sight going down, and until its top is in sight going up.
    const int delta = event->angleDelta().y();
    const QScrollBar* own = verticalScrollBar();
    const QScrollArea* page = m_pageWatch.page();
    const QScrollBar* pages = page ? page->verticalScrollBar() : nullptr;
    const bool mine = m_scrollsItself && ((delta < 0 && (!pages || pages->value() == pages->maximum()) &&
                                           own->value() < own->maximum()) ||
                                          (delta > 0 && own->value() > own->minimum()));
    // An ignored event goes on to the parent widget, and so to the page. A purely sideways turn
    // has a vertical delta of 0, fits neither case above and goes the same way.
    if (mine)
        QListView::wheelEvent(event);
    else
        event->ignore();
}
