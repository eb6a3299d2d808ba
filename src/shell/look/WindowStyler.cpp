#include "shell/look/WindowStyler.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Moves the window by a drag on its background: presses that no child takes reach the window.
class Mover : public QObject {
public:
    explicit Mover(QWidget* window) : QObject(window), window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            if (window->windowHandle() && window->windowHandle()->startSystemMove())
                return true;
            // No system move (no window manager support): follow the pointer.
            dragging = true;
            grabOffset = mouse->globalPosition().toPoint() - window->pos();
            return true;
        }
        case QEvent::MouseMove:
            if (dragging) {
                window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grabOffset);
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (dragging) {
                dragging = false;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* window;
    bool dragging = false;
    QPoint grabOffset;
};

// An invisible strip along one edge or corner of the window that resizes it. The grips stay
// above the window's content, whatever is added to the window later.
class Grip : public QWidget {
public:
    Grip(QWidget* window, Qt::Edges edges) : QWidget(window), edges(edges) {
        setObjectName("windowGrip");
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::SizeVerCursor);
    }

    void place() {
        const QWidget* window = parentWidget();
        const int w = window->width(), h = window->height(), e = WindowStyler::edgeWidth;
        const int x = edges & Qt::LeftEdge ? 0 : edges & Qt::RightEdge ? w - e : e;
        const int y = edges & Qt::TopEdge ? 0 : edges & Qt::BottomEdge ? h - e : e;
        const int width = edges & (Qt::LeftEdge | Qt::RightEdge) ? e : w - 2 * e;
        const int height = edges & (Qt::TopEdge | Qt::BottomEdge) ? e : h - 2 * e;
        setGeometry(x, y, width, height);
        raise();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        QWidget* window = parentWidget();
        if (window->windowHandle() && window->windowHandle()->startSystemResize(edges))
            return;
        // No system resize: follow the pointer.
        resizing = true;
        startPointer = event->globalPosition().toPoint();
        startGeometry = window->geometry();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!resizing)
            return;
        QWidget* window = parentWidget();
        const QPoint delta = event->globalPosition().toPoint() - startPointer;
        QRect g = startGeometry;
        const QSize least = window->minimumSize();
        if (edges & Qt::LeftEdge)
            g.setLeft(qMin(g.left() + delta.x(), g.right() - least.width() + 1));
        if (edges & Qt::RightEdge)
            g.setRight(qMax(g.right() + delta.x(), g.left() + least.width() - 1));
        if (edges & Qt::TopEdge)
            g.setTop(qMin(g.top() + delta.y(), g.bottom() - least.height() + 1));
        if (edges & Qt::BottomEdge)
            g.setBottom(qMax(g.bottom() + delta.y(), g.top() + least.height() - 1));
        window->setGeometry(g);
    }
    void mouseReleaseEvent(QMouseEvent*) override { resizing = false; }

private:
    const Qt::Edges edges;
    bool resizing = false;
    QPoint startPointer;
    QRect startGeometry;
};

// Keeps the grips along the border and above the content.
class GripKeeper : public QObject {
public:
    explicit GripKeeper(QWidget* window) : QObject(window), window(window) {
        const Qt::Edges all[] = {Qt::LeftEdge,
                                 Qt::RightEdge,
                                 Qt::TopEdge,
                                 Qt::BottomEdge,
                                 Qt::TopEdge | Qt::LeftEdge,
                                 Qt::TopEdge | Qt::RightEdge,
                                 Qt::BottomEdge | Qt::LeftEdge,
                                 Qt::BottomEdge | Qt::RightEdge};
        for (const Qt::Edges edges : all)
            grips.append(new Grip(window, edges));
        placeAll();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window)
            return false;
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            placeAll();
        else if (event->type() == QEvent::ChildAdded && !pending) {
            // A new child sits above the grips: raise them once the change is done.
            pending = true;
            QTimer::singleShot(0, this, [this] {
                pending = false;
                placeAll();
            });
        }
        return false;
    }

private:
    void placeAll() {
        for (Grip* grip : grips)
            grip->place();
    }
    QWidget* window;
    QList<Grip*> grips;
    bool pending = false;
};

} // namespace

namespace WindowStyler {

void apply(QWidget* window) {
    if (window->property("ferrolinStyled").toBool())
        return;
    window->setProperty("ferrolinStyled", true);
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    window->installEventFilter(new Mover(window));
    window->installEventFilter(new GripKeeper(window));
}

} // namespace WindowStyler
