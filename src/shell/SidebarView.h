#pragma once
// The sidebar: the product header, one row per page, and the language menu at the bottom.

#include "shell/Page.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QScrollArea;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    // `select` is called with the page of a clicked row.
    SidebarView(Page section, std::function<void(Page)> select, QWidget* parent = nullptr);

    // Marks the row of the current page and scrolls it into view.
    void setSection(Page section);

    // Draws the icons of a sidebar showing `section` ahead, from any thread (Icons::prepare).
    static void prepareIcons(Page section, qreal devicePixelRatio);
    Page section() const { return m_current; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrentRow();

    QScrollArea* m_scroll = nullptr;
    Page m_current;
    std::function<void(Page)> m_select;
};
