#pragma once
// The home page: a greeting and seven tiles in rows of two, three and two, each leading to a
// feature page; three of them carry a coral badge that marks an exclusive feature.

#include "shell/Page.h"

#include <QWidget>

#include <functional>

class NeonCard;

class HomeView : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(std::function<void(Page)> go, QWidget* parent = nullptr);

    // Draws the tiles' icons ahead, from any thread (Icons::prepare).
    static void prepareIcons(qreal devicePixelRatio);

private:
    // One tile: the page's icon, the title, the badge when there is one, the description.
    NeonCard* card(Page page, const QString& title, const QString& description, const QString& badge = {});

    std::function<void(Page)> m_go;
};
