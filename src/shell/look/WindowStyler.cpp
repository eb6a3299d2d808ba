/*
 * Turns a top-level widget into a frameless window that does for itself the work of a title bar
 * and border. The entry point sets the window's flags, then installs two event filters that are
 * children of the window and are deleted with it. Mover turns presses on the background into
 * moves, and double clicks near the top into maximise or restore. GripKeeper creates the resize
 * strips and the group of controls, and puts them back in place and on top after a resize, a show
 * or a new child. Moving and resizing both ask the window system first and otherwise track the
 * pointer in global coordinates.
 */
#include "shell/look/WindowStyler.h"

#include "i18n/Localizer.h"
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
    explicit Mover(QWidget* window) : QObject(window), m_window(window) {}

protected:
    // Returning true keeps an event from the window's own handlers, false lets it through. A left
    // press sets m_pressed; enough travel then hands the move to the system or sets m_dragging,
    // and a release clears both.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_pressed = true;
            m_pressPoint = mouse->globalPosition().toPoint();
            // Where the pointer holds the window, measured from its top-left corner: a window at
            // (100, 50) pressed at (140, 60) gives (40, 10). With the pointer later at (150, 65),
            // the fallback below moves the window to (110, 55).
            m_grabOffset = m_pressPoint - m_window->pos();
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The position is relative to the window, so with a strip 44 high a double click at y
            // 43 toggles and one at y 44 is passed on.
            if (mouse->button() != Qt::LeftButton || mouse->position().y() >= WindowStyler::titleStripHeight)
                return false;
            // Qt delivers the second press of a double click as this event instead of a plain
            // press. With m_pressed cleared, moving the pointer before the release does not drag
            // the window that was just toggled.
            m_pressed = false;
            toggleMaximised(m_window);
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (m_pressed && !m_dragging) {
                // Until the pointer has gone the desktop's drag distance, horizontal and vertical
                // travel added together, the move is swallowed and the press stays pending.
                if ((now - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
                    return true;
                // Cleared before the system is asked, because once it runs the move the release
                // may not reach this window, and a press left pending would start another move
                // later.
                m_pressed = false;
                if (m_window->windowHandle() && m_window->windowHandle()->startSystemMove())
                    return true;
                // No system move (no window manager support): follow the pointer.
                m_dragging = true;
            }
            if (m_dragging) {
                m_window->move(now - m_grabOffset);
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            // Read before the flags are cleared: the release is swallowed if its press was still
            // pending or being followed here, and otherwise goes on to the window.
            const bool mine = m_pressed || m_dragging;
            m_pressed = m_dragging = false;
            return mine;
        }
        default:
            return false;
        }
    }

private:
    QWidget* m_window;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QPoint m_grabOffset;
};

// One of the three round window controls, in the look kit's colours: its symbol shows while
// the pointer is over the group.
class ControlButton : public QAbstractButton {
public:
    enum class Kind { close, minimise, maximise };

    ControlButton(Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind) {
        static const char* const names[] = {"windowClose", "windowMinimise", "windowMaximise"};
        // The names are indexed by the enum's value, so their order must match that of Kind.
        setObjectName(names[int(kind)]);
        // The widget is larger than its disc by the ring on each side, 13 + 2 * 3 = 19 pixels
        // square, and a click on the ring counts too.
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
        const QColor fill = m_kind == Kind::close ? Theme::coral : m_kind == Kind::minimise ? Theme::muted : Theme::mint;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? fill.darker(125) : fill);
        painter.drawEllipse(disc);
        // Asks the parent, not this button, so the three symbols appear together. Qt counts a
        // parent as under the mouse while the pointer is over one of its children.
        if (!parentWidget()->underMouse())
            return;
        painter.setPen(QPen(Theme::onAccent, 1.4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disc.center();
        // Half the length of a stroke along each axis: a symbol spans 6.4 pixels of the 13-pixel
        // disc.
        const qreal a = 3.2;
        switch (m_kind) {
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
    const Kind m_kind;
};

// The close, minimise and maximise controls in the window's top-left corner.
class Controls : public QWidget {
public:
    explicit Controls(QWidget* window) : QWidget(window) {
        setObjectName("windowControls");
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // The rings of two neighbours already take 6 pixels between their discs, so a layout
        // spacing of 2 leaves 8 visible.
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
        // No layout of the window manages this group, so it must take its size from its own row
        // here.
        adjustSize();
    }

    void place() {
        // Subtracting the ring puts the first disc itself 18 pixels from the left and top; the
        // widget starts at 15.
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
    Grip(QWidget* window, Qt::Edges edges) : QWidget(window), m_edges(edges) {
        setObjectName("windowGrip");
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        // The corners are tested before the sides, since a corner also contains a left or right
        // edge and would otherwise get the horizontal cursor.
        if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::SizeVerCursor);
    }

    // Side strips stop short of the corners, so the grips do not overlap. With an edge of 6 in an
    // 800 by 600 window, the right grip is at (794, 6), 6 wide and 588 high, and the bottom right
    // one is a 6-pixel square at (794, 594).
    void place() {
        const QWidget* window = parentWidget();
        const int w = window->width(), h = window->height(), e = WindowStyler::edgeWidth;
        const int x = m_edges & Qt::LeftEdge ? 0 : m_edges & Qt::RightEdge ? w - e : e;
        const int y = m_edges & Qt::TopEdge ? 0 : m_edges & Qt::BottomEdge ? h - e : e;
        const int width = m_edges & (Qt::LeftEdge | Qt::RightEdge) ? e : w - 2 * e;
        const int height = m_edges & (Qt::TopEdge | Qt::BottomEdge) ? e : h - 2 * e;
        setGeometry(x, y, width, height);
        raise();
    }

protected:
    // The press is accepted by default and does not travel on to the window, where Mover would
    // take it for the start of a move.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        QWidget* window = parentWidget();
        if (window->windowHandle() && window->windowHandle()->startSystemResize(m_edges))
            return;
        // No system resize: follow the pointer.
        m_resizing = true;
        m_startPointer = event->globalPosition().toPoint();
        m_startGeometry = window->geometry();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_resizing)
            return;
        QWidget* window = parentWidget();
        const QPoint delta = event->globalPosition().toPoint() - m_startPointer;
        // Each step starts again from the geometry at the press and adds the whole travel, so
        // nothing accumulates and the window grows again as soon as the pointer comes back from
        // beyond the minimum.
        QRect g = m_startGeometry;
        const QSize least = window->minimumSize();
        // The dragged side stops at the minimum size while the opposite side stays put. QRect's
        // right is left + width - 1, hence the ones: with right at 499 and a minimum width of 300,
        // left goes no further than 200, which is exactly 300 wide.
        if (m_edges & Qt::LeftEdge)
            g.setLeft(qMin(g.left() + delta.x(), g.right() - least.width() + 1));
        if (m_edges & Qt::RightEdge)
            g.setRight(qMax(g.right() + delta.x(), g.left() + least.width() - 1));
        if (m_edges & Qt::TopEdge)
            g.setTop(qMin(g.top() + delta.y(), g.bottom() - least.height() + 1));
        if (m_edges & Qt::BottomEdge)
            g.setBottom(qMax(g.bottom() + delta.y(), g.top() + least.height() - 1));
        window->setGeometry(g);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_resizing = false; }

private:
    const Qt::Edges m_edges;
    bool m_resizing = false;
    QPoint m_startPointer;
    QRect m_startGeometry;
};

// Keeps the grips along the border, the controls in their corner, both above the content.
class GripKeeper : public QObject {
public:
    explicit GripKeeper(QWidget* window) : QObject(window), m_window(window) {
        const Qt::Edges all[] = {Qt::LeftEdge,
                                 Qt::RightEdge,
                                 Qt::TopEdge,
                                 Qt::BottomEdge,
                                 Qt::TopEdge | Qt::LeftEdge,
                                 Qt::TopEdge | Qt::RightEdge,
                                 Qt::BottomEdge | Qt::LeftEdge,
                                 Qt::BottomEdge | Qt::RightEdge};
        // These children are created before the filter is installed, so their own ChildAdded
        // events do not come back to it.
        for (const Qt::Edges edges : all)
            m_grips.append(new Grip(window, edges));
        m_controls = new Controls(window);
        placeAll();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            placeAll();
        else if (event->type() == QEvent::ChildAdded && !m_pending) {
            // A new child sits above the grips: raise them once the change is done.
            m_pending = true;
            // ChildAdded arrives while the child may still be under construction, so the work
            // waits for the event loop. m_pending lets a burst of new children share one pass, and
            // with this object as context the call is dropped if the keeper is deleted first.
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                placeAll();
            });
        }
        return false;
    }

private:
    void placeAll() {
        // Each place() also raises its widget, so the order here is the stacking order: the grips
        // end up above the controls.
        m_controls->place();
        for (Grip* grip : m_grips)
            grip->place();
    }
    QWidget* m_window;
    QList<Grip*> m_grips;
    Controls* m_controls = nullptr;
    bool m_pending = false;
};

} // namespace

namespace WindowStyler {

void apply(QWidget* window) {
    // The mark is kept on the window itself; a second pass would add another set of filters, grips
    // and controls.
    if (window->property("ferrolinStyled").toBool())
        return;
    window->setProperty("ferrolinStyled", true);
    // Changing this flag makes Qt hide a window that is already shown, so style the window before
    // showing it.
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    // Qt calls the filter installed last first, so GripKeeper sees an event before Mover does. It
    // returns false throughout, which leaves the mouse events to Mover.
    window->installEventFilter(new Mover(window));
    window->installEventFilter(new GripKeeper(window));
}

} // namespace WindowStyler
