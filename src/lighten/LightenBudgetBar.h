#pragma once
// The light-copy page's budget bar: a capsule with the used share of the budget filled, mint, or
// coral when the files are over it.

#include "shell/look/RoundedPanel.h"
#include "shell/look/Theme.h"

#include <QPainter>

#include <algorithm>

class LightenBudgetBar : public RoundedPanel {
public:
    LightenBudgetBar() : RoundedPanel(Theme::selected, 5) {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(double fraction, bool isOver) {
        fill = fraction;
        over = isOver;
        update();
    }
    double fraction() const { return fill; }
    bool isOver() const { return over; }

protected:
    void paintEvent(QPaintEvent* event) override {
        RoundedPanel::paintEvent(event);
        QPainter painter(this);
        fillRounded(painter, QRectF(0, 0, std::max(fill * width(), 10.0), height()), 5,
                    over ? Theme::coral : Theme::mint);
    }

private:
    double fill = 0;
    bool over = false;
};
