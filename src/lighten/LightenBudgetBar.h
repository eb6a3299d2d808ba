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
        m_fill = fraction;
        m_over = isOver;
        update();
    }
    double fraction() const { return m_fill; }
    bool isOver() const { return m_over; }

protected:
    void paintEvent(QPaintEvent* event) override {
        RoundedPanel::paintEvent(event);
        QPainter painter(this);
        fillRounded(painter, QRectF(0, 0, std::max(m_fill * width(), 10.0), height()), 5,
                    m_over ? Theme::coral : Theme::mint);
    }

private:
    double m_fill = 0;
    bool m_over = false;
};
