#include "shell/look/FocusRing.h"

#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QStyleOption>

namespace {

constexpr char ownRing[] = "drawsOwnFocusRing";

// Buttons whose look comes from the style, which draws their focus and handles their keys.
bool styled(const QAbstractButton* button) {
    return qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button);
}

void paintRing(QWidget* widget) {
    QPainter painter(widget);
    // Where the widget reaches beyond its layout rectangle, the ring sits in that room.
    const QRectF inner = OuterRoom::inner(widget);
    const QRectF outer = QRectF(widget->rect()).adjusted(1, 1, -1, -1);
    const QRectF ring = inner.adjusted(-2, -2, 2, 2).intersected(outer);
    FocusRing::paint(&painter, ring, qMin<qreal>(11, ring.height() / 2));
}

// Marks the keyboard as in use in the window of the view it watches, at each key pressed there.
class KeyWatch : public QObject {
public:
    explicit KeyWatch(QAbstractItemView* view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && !m_view->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            m_view->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            // The current item may stay where it is (the first row, Up): it still gets its ring.
            m_view->viewport()->update();
        }
        return false;
    }

private:
    QAbstractItemView* m_view;
};

class Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint && event->type() != QEvent::KeyPress)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || styled(button))
            return false;
        if (event->type() == QEvent::KeyPress)
            return FocusRing::pressOnEnter(button, static_cast<QKeyEvent*>(event));
        if (button->property(ownRing).toBool() || !FocusRing::shows(button))
            return false;
        // The button paints itself first, then the ring goes on top.
        static_cast<QObject*>(button)->event(event);
        paintRing(button);
        return true;
    }
};

} // namespace

namespace FocusRing {

void install() {
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

void drawsItsOwn(QWidget* widget) {
    widget->setProperty(ownRing, true);
}

bool pressOnEnter(QAbstractButton* button, const QKeyEvent* key) {
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier || !button->isEnabled() || key->isAutoRepeat())
        return false;
    button->click();
    return true;
}

bool shows(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter* painter, const QRectF& area, qreal radius) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // Mint outside, a dark line within: it shows on the dark page and on a mint button alike.
    painter->setPen(QPen(Theme::mint, 2));
    painter->drawRoundedRect(area, radius, radius);
    painter->setPen(QPen(Theme::onAccent, 1.5));
    painter->drawRoundedRect(area.adjusted(1.75, 1.75, -1.75, -1.75), radius - 1.75, radius - 1.75);
    painter->restore();
}

void ringCurrentItem(QAbstractItemView* view) {
    view->installEventFilter(new KeyWatch(view));
}

bool itemShows(const QStyleOption& option) {
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

} // namespace FocusRing
