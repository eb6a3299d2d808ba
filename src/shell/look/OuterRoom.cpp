#include "shell/look/OuterRoom.h"

#include "platform/widgets/LayoutItemMargins.h"

#include <QLayout>
#include <QRect>
#include <QWidget>

namespace OuterRoom {

void set(QWidget* widget, int left, int top, int right, int bottom) {
    // The layout-item margins of a widget are what styles use for focus frames drawn
    // outside a button: the widget's rectangle is its layout item's rectangle grown by minus
    // these margins, so a widget that reaches beyond its item has negative ones.
    LayoutItemMargins::set(widget, QMargins(-left, -top, -right, -bottom));
}

QRect inner(const QWidget* widget) {
    const QMargins margins = LayoutItemMargins::get(widget);
    return widget->rect().adjusted(-margins.left(), -margins.top(), margins.right(), margins.bottom());
}

void reservePage(QWidget* page, int room) {
    static const char* const reserved = "ferrolinPageRoom";
    // A page without a layout places its content itself: growing it would move that content.
    QLayout* layout = page ? page->layout() : nullptr;
    if (!layout || page->property(reserved).toBool())
        return;
    page->setProperty(reserved, true);
    set(page, room);
    layout->setContentsMargins(layout->contentsMargins() + QMargins(room, room, room, room));
}

} // namespace OuterRoom
