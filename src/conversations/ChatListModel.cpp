/*
 * Holds the chat rows as plain lines of text and paints them for a list view. setRows copies the
 * id, title and subtitle out of each ChatRow, so the model stays clear of the transcripts the rows
 * may carry. data hands these back by role, with the selection as a role of its own rather than
 * the view's, and ChatRowDelegate asks for those roles when it paints. A new selection over
 * unchanged rows repaints without a reset.
 */
#include "conversations/ChatListModel.h"

#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"
#include "shell/shared/ListRows.h"

#include <QPainter>
#include <QPainterPath>

void ChatListModel::setRows(const QList<ChatRow>& rows, const std::optional<QString>& selectedID) {
    QList<Line> next;
    next.reserve(rows.size());
    for (const ChatRow& row : rows)
        next << Line{row.id, row.title, row.subtitle};
    // The sizes are compared first because this form of std::equal walks m_lines for as long as
    // `next` lasts and would run past a shorter list.
    const bool sameRows =
        next.size() == m_lines.size() &&
        std::equal(next.begin(), next.end(), m_lines.begin(), [](const Line& a, const Line& b) {
            return a.id == b.id && a.title == b.title && a.subtitle == b.subtitle;
        });
    if (sameRows) {
        // The same rows with another selection only announce selectedRole over the whole list. A
        // model reset here would make an attached view drop its current index at each click.
        if (m_selected != selectedID) {
            m_selected = selectedID;
            if (!m_lines.isEmpty())
                emit dataChanged(index(0), index(int(m_lines.size()) - 1), {selectedRole});
        }
        return;
    }
    beginResetModel();
    m_lines = next;
    m_selected = selectedID;
    endResetModel();
}

int ChatListModel::rowCount(const QModelIndex& parent) const {
    return ListRows::count(m_lines, parent);
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
    const Line* line = ListRows::at(m_lines, index);
    if (!line)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return line->title;
    case idRole:
        return line->id;
    case subtitleRole:
        return line->subtitle;
    case selectedRole:
        // With nothing selected this is false for each row; an id that is no longer listed marks
        // none either.
        return m_selected && *m_selected == line->id;
    default:
        return {};
    }
}

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight};
}

void ChatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const bool selected = index.data(ChatListModel::selectedRole).toBool();
    // Room for the scroll bar on the trailing side.
    const QRectF box = QRectF(option.rect).adjusted(0, 0, -6, -gap);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    QColor fill = selected ? Theme::mint : Theme::selected;
    if (!selected && (option.state & QStyle::State_MouseOver))
        fill = fill.lighter(120);
    painter->fillPath(shape, fill);

    const QColor foreground = selected ? Theme::onAccent : Theme::text;
    const QRectF inner = box.adjusted(14, 9, -14, -9);
    qreal right = inner.right();
    if (selected) {
        const int size = 18;
        const QPixmap check =
            Icons::pixmap("checkmark.circle.fill", foreground, size, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(inner.right() - size, inner.center().y() - size / 2.0), check);
        // The check mark takes 18 and the space before it 8, so the text of a selected row is 26
        // narrower and is elided before it reaches the mark.
        right -= size + 8;
    }
    const QFont titleFont = Fonts::system(14, QFont::DemiBold);
    const QFont subtitleFont = Fonts::system(12);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const qreal total = titleMetrics.height() + 2 + subtitleMetrics.height();
    // The two lines and the 2 between them are centred as one block, so the text stays in the
    // middle whatever heights the fonts have.
    const qreal top = inner.center().y() - total / 2;
    const qreal width = right - inner.left();
    painter->setFont(titleFont);
    painter->setPen(foreground);
    painter->drawText(QRectF(inner.left(), top, width, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    painter->setFont(subtitleFont);
    painter->setPen(selected ? Theme::onAccent : Theme::muted);
    painter->drawText(QRectF(inner.left(), top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(index.data(ChatListModel::subtitleRole).toString(),
                                                 Qt::ElideRight, width));
    painter->restore();
}
