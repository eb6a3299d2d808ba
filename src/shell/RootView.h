#pragma once
// The root of a window: the welcome page on first use, afterwards the sidebar beside the
// scrolling page area. It holds the current page and builds the one view for it. Ctrl+N opens
// another window, Ctrl+W closes this one and Ctrl+Q quits.

#include "shell/Page.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class SidebarView;

class RootView : public QWidget {
    Q_OBJECT
public:
    // Builds the view of a page; `go` switches the window to another page.
    using PageBuilder = std::function<QWidget*(Page page, std::function<void(Page)> go)>;

    // The application installs the builder of the feature pages; without one, the home page
    // and the placeholder page are shown.
    static void setPageBuilder(PageBuilder builder);
    // Whether the welcome page was seen and left: a window then opens on the sidebar and a page.
    static bool welcomeSeen();
    static QWidget* buildDefaultPage(Page page, std::function<void(Page)> go);

    explicit RootView(QWidget* parent = nullptr);

    Page section() const { return m_current; }
    // Switches to `page`; the current page again changes nothing.
    void setSection(Page page);
    // The view of the current page (null while the welcome page shows).
    QWidget* pageView() const { return m_page; }

protected:
    // The last window asks before it closes while a copy is in progress.
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void buildPage();
    void start();

    Page m_current = Page::home;
    QVBoxLayout* m_contentLayout = nullptr;
    QPointer<QWidget> m_content;     // welcome page or main layout
    QPointer<SidebarView> m_sidebar;
    QPointer<QWidget> m_pageHolder;  // padded stack inside the scroll area
    QPointer<QWidget> m_page;
    QWidget* m_frame = nullptr;      // rounded outline and glow, above everything
};
