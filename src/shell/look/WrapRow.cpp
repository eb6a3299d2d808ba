#include "shell/look/WrapRow.h"

#include <QWidget>

WrapRow::WrapRow(int spacing, Qt::Alignment lineAlignment, QWidget* parent)
    : QLayout(parent), gap(spacing), lineAlignment(lineAlignment) {
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapRow::addItem(QLayoutItem* item) {
    items.append(item);
}

QLayoutItem* WrapRow::takeAt(int index) {
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

QSize WrapRow::sizeHint() const {
    int width = 0, height = 0;
    for (const QLayoutItem* item : items) {
        if (item->isEmpty())
            continue;
        width += (width ? gap : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize WrapRow::minimumSize() const {
    QSize least;
    for (const QLayoutItem* item : items)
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
    for (QLayoutItem* item : items) {
        if (item->isEmpty())
            continue;
        const int width = qMin(item->sizeHint().width(), area.width());
        if (!lines.last().isEmpty() && lineWidth + gap + width > area.width()) {
            lines.append(QList<QLayoutItem*>());
            lineWidth = 0;
        }
        lineWidth += (lines.last().isEmpty() ? 0 : gap) + width;
        lines.last().append(item);
    }
    int y = area.top();
    for (const QList<QLayoutItem*>& line : lines) {
        if (line.isEmpty())
            continue;
        int width = -gap, height = 0;
        for (QLayoutItem* item : line) {
            width += gap + qMin(item->sizeHint().width(), area.width());
            height = qMax(height, item->sizeHint().height());
        }
        int x = area.left();
        if (lineAlignment & Qt::AlignHCenter)
            x += (area.width() - width) / 2;
        else if (lineAlignment & Qt::AlignRight)
            x += area.width() - width;
        for (QLayoutItem* item : line) {
            const QSize size(qMin(item->sizeHint().width(), area.width()), item->sizeHint().height());
            if (place)
                item->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
            x += size.width() + gap;
        }
        y += height + gap;
    }
    return y - gap - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
