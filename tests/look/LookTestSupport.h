#pragma once
// Helpers of the look tests: settle the event loop, host a page as the window's page area
// does, and save renderings a person can look at.

#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace LookTest {

inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A dark window that holds a page padded like the window's page area (40 points at the
// sides, 46 on top, 32 at the bottom).
class Host : public QWidget {
public:
    explicit Host(QWidget* page, int width = 735) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(40, 46, 40, 32);
        layout->setAlignment(Qt::AlignTop);
        layout->addWidget(page);
        resize(width, 600);
    }
    void fitHeight() {
        resize(width(), qMax(200, layout()->totalHeightForWidth(width())));
        settle();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::background); }
};

inline void save(QWidget& widget, const QString& name) {
    widget.grab().save(TestEnv::outputFolder() + "/" + name + ".png");
}

// True when the two colours differ by at most `tolerance` in each component.
inline bool near(QColor a, QColor b, int tolerance = 3) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace LookTest
