/*
 * A layout that sets its items side by side and starts a new line when the next one no longer
 * fits. One routine, arrange(), both places the items and computes the height they need, so the
 * two cannot disagree. Empty items, such as hidden widgets, take no room and no gap.
 */
#include "shell/look/WrapRow.h"

#include <QWidget>

#include <algorithm>

WrapRow::WrapRow(int spacing, Qt::Alignment lineAlignment, QWidget* parent)
    : QLayout(parent), m_gap(spacing), m_lineAlignment(lineAlignment) {
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapRow::addItem(QLayoutItem* item) {
    m_items.append(item);
}

// An index out of range gives null, which is what ends the destructor's loop. The caller owns the
// item it gets.
QLayoutItem* WrapRow::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// The preferred size is that of a single line: items 50 and 70 wide with a gap of 8 ask for 128,
// plus the margins.
QSize WrapRow::sizeHint() const {
    int width = 0, height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width ? m_gap : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// Lines can shrink to one item each, so the least width is that of the widest item, not the sum.
QSize WrapRow::minimumSize() const {
    QSize least;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            least = least.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

namespace {

// An item's height at `width`: taller when its text wraps there.
int heightAt(const QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? std::max(item->heightForWidth(width), item->minimumSize().height())
                                     : item->sizeHint().height();
}

} // namespace

// Returns the height used at the width of `rect`, margins included; with `place` false no item is
// moved.
int WrapRow::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Split into lines first, so each line can be aligned as a whole.
    QList<QList<QLayoutItem*>> lines(1);
    int lineWidth = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int width = qMin(item->sizeHint().width(), area.width());
        // A line takes its first item whatever its width, which is capped to the area above. With
        // 200 available and a gap of 10, items of 90 and 80 make 180; a third of 60 would make 250
        // and starts a new line.
        if (!lines.last().isEmpty() && lineWidth + m_gap + width > area.width()) {
            lines.append(QList<QLayoutItem*>());
            lineWidth = 0;
        }
        lineWidth += (lines.last().isEmpty() ? 0 : m_gap) + width;
        lines.last().append(item);
    }
    int y = area.top();
    for (const QList<QLayoutItem*>& line : lines) {
        if (line.isEmpty())
            continue;
        // Starting at minus one gap cancels the gap added before the first item: -10 + 100 + 90 =
        // 180.
        int width = -m_gap, height = 0;
        for (QLayoutItem* item : line) {
            const int itemWidth = qMin(item->sizeHint().width(), area.width());
            width += m_gap + itemWidth;
            height = qMax(height, heightAt(item, itemWidth));
        }
        int x = area.left();
        if (m_lineAlignment & Qt::AlignHCenter)
            x += (area.width() - width) / 2;
        else if (m_lineAlignment & Qt::AlignRight)
            x += area.width() - width;
        for (QLayoutItem* item : line) {
            const int itemWidth = qMin(item->sizeHint().width(), area.width());
            const QSize size(itemWidth, heightAt(item, itemWidth));
            // Lower items are centred in their line: 24 high in a line of 40 leaves 8 above.
            if (place)
                item->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
            x += size.width() + m_gap;
        }
        y += height + m_gap;
    }
    // Takes off the gap added after the last line: two lines of 30 with a gap of 10 give 70.
    return y - m_gap - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
