/*
 * Wraps a widget in a frameless, see-through scroll area that resizes it to the available width.
 */
#include "shell/look/ClearScrollArea.h"

#include <QScrollArea>

QScrollArea* clearScrollArea(QWidget* content, const QString& objectName, Qt::ScrollBarPolicy vertical) {
    // Created without a parent, so the caller has to place it in a layout or give it one.
    auto* area = new QScrollArea;
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(vertical);
    area->viewport()->setAutoFillBackground(false);
    // The area owns the content from here on.
    area->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    return area;
}
