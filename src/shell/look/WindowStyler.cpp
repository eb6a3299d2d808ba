#include "shell/look/WindowStyler.h"

#include "shell/i18n/Localizer.h"
#include "shell/look/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

void toggleMaximised(QWidget* window) {
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

// Moves the window by a drag on its background: presses that no child takes reach the window.
// The move starts once the pointer has travelled, so a double click stays a double click.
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
            pressed = true;
            pressPoint = mouse->globalPosition().toPoint();
            grabOffset = pressPoint - window->pos();
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || mouse->position().y() >= WindowStyler::titleStripHeight)
                return false;
            pressed = false;
            toggleMaximised(window);
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (pressed && !dragging) {
                if ((now - pressPoint).manhattanLength() < QApplication::startDragDistance())
                    return true;
                pressed = false;
                if (window->windowHandle() && window->windowHandle()->startSystemMove())
                    return true;
                // No system move (no window manager support): follow the pointer.
                dragging = true;
            }
            if (dragging) {
                window->move(now - grabOffset);
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const bool mine = pressed || dragging;
            pressed = dragging = false;
            return mine;
        }
        default:
            return false;
        }
    }

private:
    QWidget* window;
    bool pressed = false;
    bool dragging = false;
    QPoint pressPoint;
    QPoint grabOffset;
};

// One of the three round window controls, in the look kit's colours: its symbol shows while
// the pointer is over the group.
class ControlButton : public QAbstractButton {
public:
    enum class Kind { close, minimise, maximise };

    ControlButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind(kind) {
        static const char* const names[] = {"windowClose", "windowMinimise", "windowMaximise"};
        setObjectName(names[int(kind)]);
        setFixedSize(diameter + 2 * ring, diameter + 2 * ring);
        // Out of the Tab chain, as a title bar's controls are: Ctrl+W and Ctrl+Q do their work.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

    static constexpr int diameter = 13;
    static constexpr int ring = 3;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
        const QColor fill = kind == Kind::close ? Theme::coral : kind == Kind::minimise ? Theme::muted : Theme::mint;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? fill.darker(125) : fill);
        painter.drawEllipse(disc);
        if (!parentWidget()->underMouse())
            return;
        painter.setPen(QPen(Theme::onAccent, 1.4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disc.center();
        const qreal a = 3.2;
        switch (kind) {
        case Kind::close:
            painter.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
            painter.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
            break;
        case Kind::minimise:
            painter.drawLine(c + QPointF(-a, 0), c + QPointF(a, 0));
            break;
        case Kind::maximise:
            painter.drawLine(c + QPointF(-a, 0), c + QPointF(a, 0));
            painter.drawLine(c + QPointF(0, -a), c + QPointF(0, a));
            break;
        }
    }

private:
    const Kind kind;
};

// The close, minimise and maximise controls in the window's top-left corner.
class Controls : public QWidget {
public:
    explicit Controls(QWidget* window) : QWidget(window) {
        setObjectName("windowControls");
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8 - 2 * ControlButton::ring);
        auto* close = new ControlButton(ControlButton::Kind::close, this);
        auto* minimise = new ControlButton(ControlButton::Kind::minimise, this);
        auto* maximise = new ControlButton(ControlButton::Kind::maximise, this);
        close->setToolTip(Localizer::text("Fermer"));
        connect(close, &QAbstractButton::clicked, window, [window] { window->close(); });
        connect(minimise, &QAbstractButton::clicked, window, [window] { window->showMinimized(); });
        connect(maximise, &QAbstractButton::clicked, window, [window] { toggleMaximised(window); });
        row->addWidget(close);
        row->addWidget(minimise);
        row->addWidget(maximise);
        adjustSize();
    }

    void place() {
        move(18 - ControlButton::ring, 18 - ControlButton::ring);
        raise();
    }

protected:
    bool event(QEvent* event) override {
        // The symbols show on all three while the pointer is over any of them.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            for (QWidget* child : findChildren<QWidget*>())
                child->update();
        return QWidget::event(event);
    }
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

// Keeps the grips along the border, the controls in their corner, both above the content.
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
        controls = new Controls(window);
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
        controls->place();
        for (Grip* grip : grips)
            grip->place();
    }
    QWidget* window;
    QList<Grip*> grips;
    Controls* controls = nullptr;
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
