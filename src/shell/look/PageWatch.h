#pragma once
// What a view that takes its height from the window watches: the page around it, the nearest
// scroll area that holds it. A page goes before the views in it, and while it goes (its window
// closing) its viewport still sends events though the page is only a QWidget by then. So a watch
// keeps the viewport, a plain widget all its life, never the scroll area; it finds the page from
// the viewport only when asked, which gives none once the page is going; and it stops watching
// when the viewport goes or when it goes itself. A view holds its watch as a member, so that the
// watch stops before the view stops being one.

#include <QObject>
#include <QPointer>

#include <functional>

class QScrollArea;
class QWidget;

class PageWatch : public QObject {
public:
    // Calls `resized` each time the viewport of the page around `view` changes size.
    PageWatch(QWidget* view, std::function<void()> resized);
    ~PageWatch() override;
    // Looks for the page around the view and watches it instead of the one watched before, if it
    // found another: once the view is placed, and again whenever it may have moved.
    void follow();
    // The page watched while it is one: none before follow() found one, none once it is going.
    QScrollArea* page() const;
    // The watched page's viewport, or none.
    QWidget* viewport() const { return m_viewport; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_view;
    std::function<void()> m_resized;
    QPointer<QWidget> m_viewport;
};

// The nearest scroll area that holds `view` in its content, or none.
QScrollArea* pageAround(const QWidget* view);
