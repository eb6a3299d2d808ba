/*
 * Takes items out of a layout one by one and disposes of what they hold, recursing into inner
 * layouts.
 */
#include "shell/look/ClearLayout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout* layout, int from) {
    // The index stays at `from` because later items move down as each is taken; a null item ends
    // the loop.
    while (QLayoutItem* item = layout->takeAt(from)) {
        if (QWidget* widget = item->widget())
            discardLater(widget);
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        // For an inner layout the item is the layout itself, so it is emptied before this.
        delete item;
    }
}

void discardLater(QWidget* widget) {
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}
