#pragma once
// The light-copy page's budget bar: a capsule with the used share of the budget filled, mint, or
// coral when the files are over it.

#include "shell/look/Theme.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

class LightenBudgetBar : public QWidget {
public:
    LightenBudgetBar() {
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
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::selected);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        painter.setBrush(over ? Theme::coral : Theme::mint);
        painter.drawRoundedRect(QRectF(0, 0, std::max(fill * width(), 10.0), height()), 5, 5);
    }

private:
    double fill = 0;
    bool over = false;
};
