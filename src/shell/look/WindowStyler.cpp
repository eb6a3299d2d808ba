#include "shell/look/WindowStyler.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int edge = 6; // width of the band along the border that resizes the window

class Mover : public QObject {
public:
    explicit Mover(QWidget* window) : QObject(window), window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window || event->type() != QEvent::MouseButtonPress)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !window->windowHandle())
            return false;
        const Qt::Edges edges = edgesAt(mouse->position().toPoint());
        if (edges)
            return window->windowHandle()->startSystemResize(edges);
        return window->windowHandle()->startSystemMove();
    }

private:
    Qt::Edges edgesAt(QPoint p) const {
        Qt::Edges edges;
        if (p.x() < edge) edges |= Qt::LeftEdge;
        if (p.x() >= window->width() - edge) edges |= Qt::RightEdge;
        if (p.y() < edge) edges |= Qt::TopEdge;
        if (p.y() >= window->height() - edge) edges |= Qt::BottomEdge;
        return edges;
    }
    QWidget* window;
};

} // namespace

namespace WindowStyler {

void apply(QWidget* window) {
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    window->installEventFilter(new Mover(window));
}

} // namespace WindowStyler
