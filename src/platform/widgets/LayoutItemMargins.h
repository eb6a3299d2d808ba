#pragma once
// A widget's layout-item margins: how far the rectangle a layout gives a widget lies inside its
// own rectangle, negative where the widget reaches beyond it. Qt's own widgets set them for the
// focus frames that styles draw outside a button, but Qt offers no public call to set them, so
// they are reached here, in this one place, through Qt's private widget class.

#include <QMargins>

class QWidget;

namespace LayoutItemMargins {

void set(QWidget* widget, const QMargins& margins);
QMargins get(const QWidget* widget);

} // namespace LayoutItemMargins
