/*
 * Builds the margin-free columns and rows that pages are assembled from. The plain row and column
 * share one setup, rowOf() fills such a row with widgets, and buttonRow() uses a wrapping layout
 * instead.
 */
#include "shell/look/FlushLayout.h"

#include "shell/look/MintButton.h"
#include "shell/look/WrapRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

void makeFlush(QBoxLayout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
}

} // namespace

// A non-null holder gets the layout installed and owns it; with null the caller must add it to
// another layout.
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

// Adding the items makes them children of the new row, which itself has no parent until the caller
// places it.
QWidget* rowOf(const QList<QWidget*>& items, int spacing, bool stretch) {
    auto* row = new QWidget;
    QHBoxLayout* layout = flushRow(row, spacing);
    for (QWidget* item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    // The items have stretch 0, so this stretch of 1 takes the spare width.
    if (stretch)
        layout->addStretch(1);
    return row;
}

QWidget* buttonRow(const QList<QWidget*>& buttons) {
    auto* row = new QWidget;
    auto* layout = new WrapRow(10, Qt::AlignLeft, row);
    for (QWidget* button : buttons) {
        // A title longer than the whole row breaks onto more lines rather than being cut.
        if (auto* mint = qobject_cast<MintButton*>(button))
            mint->setFlexible(true);
        layout->addWidget(button);
    }
    return row;
}
