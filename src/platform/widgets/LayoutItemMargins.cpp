/*
 * Carries the four margins to and from the widget's private object in the order left, top, right,
 * bottom; the widget is used unchecked, so it must not be null.
 */
#include "platform/widgets/LayoutItemMargins.h"

#include <QWidget>
#include <QtWidgets/private/qwidget_p.h>

namespace LayoutItemMargins {

void set(QWidget* widget, const QMargins& margins) {
    QWidgetPrivate::get(widget)->setLayoutItemMargins(margins.left(), margins.top(), margins.right(),
                                                      margins.bottom());
}

QMargins get(const QWidget* widget) {
    int left = 0, top = 0, right = 0, bottom = 0;
    QWidgetPrivate::get(widget)->getLayoutItemMargins(&left, &top, &right, &bottom);
    return {left, top, right, bottom};
}

} // namespace LayoutItemMargins
