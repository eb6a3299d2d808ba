/*
 * Finds the scroll area around a view and reports when its viewport changes size, through an event
 * filter that follow() moves from one viewport to the next.
 */
#include "shell/look/PageWatch.h"

#include <QEvent>
#include <QScrollArea>

QScrollArea* pageAround(const QWidget* view) {
    // qobject_cast asks the object what it is now: a scroll area that is going is no longer one.
    for (QWidget* up = view->parentWidget(); up; up = up->parentWidget()) {
        auto* page = qobject_cast<QScrollArea*>(up);
        // Being inside the scroll area is not enough: the view must lie below its content widget,
        // otherwise the search goes on outwards.
        if (page && page->widget() && page->widget()->isAncestorOf(view))
            return page;
    }
    return nullptr;
}

PageWatch::PageWatch(QWidget* view, std::function<void()> resized)
    : m_view(view), m_resized(std::move(resized)) {}

PageWatch::~PageWatch() {
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

void PageWatch::follow() {
    const QScrollArea* page = pageAround(m_view);
    // When no page is found the earlier watch stays in place.
    if (!page || page->viewport() == m_viewport)
        return;
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_viewport = page->viewport();
    m_viewport->installEventFilter(this);
}

QScrollArea* PageWatch::page() const {
    return m_viewport ? qobject_cast<QScrollArea*>(m_viewport->parentWidget()) : nullptr;
}

bool PageWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_viewport)
        m_resized();
    return QObject::eventFilter(watched, event);
}
