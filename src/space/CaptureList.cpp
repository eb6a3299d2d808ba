/*
 * Shows the page model's captures as rows and passes clicks on to two callbacks. The list model
 * keeps its own copy of the captures and ticks; refresh compares it with the page model and
 * announces removals, a full reset or changed ticks. The delegate paints from that copy, and its
 * painting and click handling use the same rectangles, so what is drawn is what reacts. A click
 * changes nothing in the list itself: a new tick shows after the next refresh.
 */
#include "space/CaptureList.h"

#include "platform/DateFormat.h"
#include "platform/DateStyle.h"
#include "platform/FileNames.h"
#include "i18n/Localizer.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"
#include "shell/shared/ListRows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The page model is held by plain pointer and read at each refresh, so it must still be alive
// then.
CaptureListModel::CaptureListModel(SpaceModel* model, QObject* parent)
    : QAbstractListModel(parent), m_model(model) {
    refresh();
}

// Walks both lists at once, moving on in the new one at each match. With A B C D shown and A D
// new, B and C are noted as gone and D matches, so two rows are removed. With A E D new, the walk
// stays stuck at E and the list is reset. An unchanged list sends no row signals.
void CaptureListModel::refresh() {
    const QList<SpaceCaptureItem>& now = m_model->captures();
    // A file whose size or date changed counts as another row, which leads to a reset, so its old
    // figures do not stay on screen.
    const auto same = [](const SpaceCaptureItem& a, const SpaceCaptureItem& b) {
        return a.url == b.url && a.sizeBytes == b.sizeBytes && a.date == b.date;
    };
    // The rows that went, when the new list is the shown one with rows taken out (files put in the
    // Trash); any other change is a new list.
    QList<int> gone;
    qsizetype next = 0;
    for (int row = 0; row < m_shown.size(); ++row) {
        if (next < now.size() && same(m_shown.at(row), now.at(next)))
            ++next;
        else
            gone << row;
    }
    // New rows left unmatched mean something was added, changed or moved, which removals alone
    // cannot express.
    if (next != now.size()) {
        beginResetModel();
        m_shown = now;
        // The ticks are taken inside the reset, so a view that reads the rows again finds list and
        // ticks in step.
        m_ticked = m_model->checked();
        endResetModel();
        return;
    }
    // Removed from the end, so the rows still to remove keep their numbers.
    for (qsizetype k = gone.size() - 1; k >= 0;) {
        // Neighbouring rows go in one removal. For gone rows 1, 2 and 5, the first pass removes 5
        // and the second removes 1 to 2. The inner loop does the stepping of k, which is why the
        // outer one has no step of its own.
        const int last = gone.at(k);
        int first = last;
        while (--k >= 0 && gone.at(k) == first - 1)
            first = gone.at(k);
        beginRemoveRows({}, first, last);
        m_shown.remove(first, last - first + 1);
        endRemoveRows();
    }
    // Runs after the removals, so the range covers the rows that remain. The whole list is
    // announced, as the sets do not tell which row changed; an empty list has no valid first or
    // last index to send.
    if (m_ticked != m_model->checked()) {
        m_ticked = m_model->checked();
        if (!m_shown.isEmpty())
            emit dataChanged(index(0), index(int(m_shown.size()) - 1), {tickedRole});
    }
}

int CaptureListModel::rowCount(const QModelIndex& parent) const {
    return ListRows::count(m_shown, parent);
}

QVariant CaptureListModel::data(const QModelIndex& index, int role) const {
    const SpaceCaptureItem* capture = ListRows::at(m_shown, index);
    if (!capture)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FileNames::shown(capture->url.section(u'/', -1));
    case urlRole:
        return capture->url;
    case tickedRole:
        return m_ticked.contains(capture->url);
    default:
        return {};
    }
}

namespace {

// The fonts are made at first use and then kept, so measuring and drawing work with the same one.
const QFont& nameFont() {
    static const QFont font = Fonts::system(13);
    return font;
}
const QFont& dateFont() {
    static const QFont font = Fonts::system(11);
    return font;
}
const QFont& sizeFont() {
    static const QFont font = Fonts::system(12);
    return font;
}
const QFont& openFont() {
    static const QFont font = Fonts::system(12, QFont::DemiBold);
    return font;
}

constexpr int iconSize = 16;

} // namespace

CaptureRowDelegate::CaptureRowDelegate(std::function<void(const QString&)> toggle,
                                       std::function<void(const QString&)> open, QObject* parent)
    : QStyledItemDelegate(parent), m_toggle(std::move(toggle)), m_open(std::move(open)) {
    // The language is read once, here, so the dates keep it for as long as this delegate lives.
    const QString locale = AppLanguages::localeName(Localizer::resolved());
    m_dates = std::make_unique<DateFormatter>(
        DateStyle::pattern(DateStyle::Style::medium, DateStyle::Style::shortStyle, locale), locale);
}

// Defined here because the header only declares DateFormatter, and destroying the unique_ptr needs
// the full type.
CaptureRowDelegate::~CaptureRowDelegate() = default;

QString CaptureRowDelegate::dateText(const QDateTime& date) const {
    return m_dates->format(date);
}

int CaptureRowDelegate::rowHeight() const {
    return 7 + QFontMetrics(nameFont()).height() + 1 + QFontMetrics(dateFont()).height() + 7;
}

QSize CaptureRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, rowHeight() + rowGap};
}

// QRect's right() is the last column inside, hence the + 1: in a row 400 wide from 0, a button 60
// wide covers 340 to 399. It is centred on the body's height, not on the item's, which includes
// the gap.
QRect CaptureRowDelegate::openRect(const QRect& row) const {
    const QFontMetrics metrics(openFont());
    const int width = metrics.horizontalAdvance(Localizer::text("Ouvrir")) + 20;
    const int height = metrics.height() + 12;
    const int body = rowHeight();
    return {row.right() + 1 - width, row.top() + (body - height) / 2, width, height};
}

void CaptureRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The cast is unchecked, so the view must use a CaptureListModel directly, with no proxy model
    // in between.
    const auto* list = static_cast<const CaptureListModel*>(index.model());
    const SpaceCaptureItem& capture = list->item(index.row());
    const bool isTicked = index.data(CaptureListModel::tickedRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect open = openRect(option.rect);
    // The row body: everything left of the "Ouvrir" button and the 8 points before it.
    const QRect body(option.rect.left(), option.rect.top(), open.left() - 8 - option.rect.left(),
                     rowHeight());
    if (isTicked) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(body), 9, 9);
        painter->fillPath(shape, Theme::selected);
    }
    const qreal dpr = painter->device()->devicePixelRatioF();
    int x = body.left() + 10;
    const int middle = body.top() + body.height() / 2;
    painter->drawPixmap(x, middle - iconSize / 2,
                        Icons::pixmap(isTicked ? "checkmark.circle.fill" : "circle",
                                      isTicked ? Theme::mint : Theme::muted, iconSize, dpr));
    x += iconSize + 10;
    painter->drawPixmap(x, middle - iconSize / 2,
                        Icons::pixmap(capture.isVideo ? "video" : "photo", Theme::muted, iconSize, dpr));
    x += iconSize + 10;

    const QString size = byteString(capture.sizeBytes);
    const QFontMetrics sizeMetrics(sizeFont());
    const int sizeWidth = sizeMetrics.horizontalAdvance(size);
    // The size is placed from the right first, and the name and date get what is left. In a body
    // from 0 to 331 with a size 50 wide, it starts at 271; the text starts at 62 after the two
    // icons, which leaves 271 - 10 - 62 = 199.
    const int sizeLeft = body.right() - 10 - sizeWidth;
    painter->setFont(sizeFont());
    painter->setPen(Theme::muted);
    painter->drawText(QRect(sizeLeft, body.top(), sizeWidth + 1, body.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, size);

    // In a very narrow row the difference falls below zero, and a negative width must not reach
    // the text rectangles.
    const int textWidth = qMax(0, sizeLeft - 10 - x);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics dateMetrics(dateFont());
    painter->setFont(nameFont());
    painter->setPen(Theme::text);
    // Shortened in the middle, so the start of the name and its extension stay readable.
    const QString name =
        nameMetrics.elidedText(FileNames::shown(capture.url.section(u'/', -1)), Qt::ElideMiddle, textWidth);
    painter->drawText(QRect(x, body.top() + 7, textWidth, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->setFont(dateFont());
    painter->setPen(Theme::muted);
    painter->drawText(QRect(x, body.top() + 7 + nameMetrics.height() + 1, textWidth, dateMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      dateMetrics.elidedText(dateText(capture.date), Qt::ElideRight, textWidth));

    painter->setPen(QPen(Theme::mint, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(open).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setFont(openFont());
    painter->setPen(Theme::mint);
    painter->drawText(open, Qt::AlignCenter, Localizer::text("Ouvrir"));
    if (FocusRing::itemShows(option))
        FocusRing::paint(painter, QRectF(body).adjusted(1, 1, -1, -1), 8);
    painter->restore();
}

// Answering true tells the view that the event is dealt with. A double click sends two releases,
// so on the row body it asks for two toggles.
bool CaptureRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonDblClick)
        return true; // a double click is two clicks, each handled on release
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    // Copied out before the callbacks run, as one of them may refresh the list and leave the index
    // out of date.
    const QString url = index.data(CaptureListModel::urlRole).toString();
    const QRect open = openRect(option.rect);
    if (open.contains(at)) {
        if (this->m_open)
            this->m_open(url);
        return true;
    }
    // The same rectangle as the body in paint. A release in the 8 points before the button or in
    // the gap below the row is taken but does nothing.
    const QRect body(option.rect.left(), option.rect.top(), open.left() - 8 - option.rect.left(),
                     rowHeight());
    if (body.contains(at) && m_toggle)
        m_toggle(url);
    return true;
}
