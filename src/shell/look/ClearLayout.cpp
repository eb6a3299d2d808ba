#include "shell/look/ClearLayout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout* layout, int from) {
    while (QLayoutItem* item = layout->takeAt(from)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}
