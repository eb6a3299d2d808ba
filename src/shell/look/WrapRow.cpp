#include "shell/look/WrapRow.h"

#include <QWidget>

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

QLayoutItem* WrapRow::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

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

int WrapRow::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Split into lines first, so each line can be aligned as a whole.
    QList<QList<QLayoutItem*>> lines(1);
    int lineWidth = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int width = qMin(item->sizeHint().width(), area.width());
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
        int width = -m_gap, height = 0;
        for (QLayoutItem* item : line) {
            width += m_gap + qMin(item->sizeHint().width(), area.width());
            height = qMax(height, item->sizeHint().height());
        }
        int x = area.left();
        if (m_lineAlignment & Qt::AlignHCenter)
            x += (area.width() - width) / 2;
        else if (m_lineAlignment & Qt::AlignRight)
            x += area.width() - width;
        for (QLayoutItem* item : line) {
            const QSize size(qMin(item->sizeHint().width(), area.width()), item->sizeHint().height());
            if (place)
                item->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
            x += size.width() + m_gap;
        }
        y += height + m_gap;
    }
    return y - m_gap - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
