#pragma once
// The light-copy page's drop zone frame: the sidebar colour, a dashed rounded border, mint while
// files hover over it.

#include "shell/look/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

class LightenDropZone : public QWidget {
public:
    void setDropping(bool on) {
        dropping = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 22, 22);
        painter.fillPath(path, Theme::sidebar);
        QPen pen(dropping ? Theme::mint : QColor(47, 56, 86), 2);
        pen.setDashPattern({4, 3}); // in pen widths: 8 points drawn, 6 left out
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 21, 21);
    }

private:
    bool dropping = false;
};
