#pragma once
// A scroll area that shows only what it holds: no frame, no background of its own, no
// horizontal scroll bar, its content as wide as the area.

#include <QtGlobal>
#include <qnamespace.h>

class QScrollArea;
class QString;
class QWidget;

// Holds `content` (whose own background fill is turned off too), scrolling vertically by
// `vertical`. The area takes `objectName`.
QScrollArea* clearScrollArea(QWidget* content, const QString& objectName,
                             Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded);
