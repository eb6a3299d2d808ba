#include "shell/look/FlushLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

void makeFlush(QBoxLayout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
}

} // namespace

QVBoxLayout* flushColumn(QWidget* holder, int spacing) {
    auto* layout = new QVBoxLayout(holder);
    makeFlush(layout, spacing);
    return layout;
}

QHBoxLayout* flushRow(QWidget* holder, int spacing) {
    auto* layout = new QHBoxLayout(holder);
    makeFlush(layout, spacing);
    return layout;
}

QWidget* rowOf(const QList<QWidget*>& items, int spacing, bool stretch) {
    auto* row = new QWidget;
    QHBoxLayout* layout = flushRow(row, spacing);
    for (QWidget* item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    if (stretch)
        layout->addStretch(1);
    return row;
}

QWidget* buttonRow(const QList<QWidget*>& buttons) {
    return rowOf(buttons, 10, true);
}
