/*
 * Implements a checkable button that paints itself as a track, a knob and a title. The checked
 * state lives in QAbstractButton, and painting reads it from there. The arrangement decides the
 * gap, the two rectangles and the size hints, which must be kept in step: the hints reserve the
 * room that trackRect and titleRect then divide.
 */
#include "shell/look/Switch.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/TextMeasure.h"
#include "shell/look/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {
// Every arrangement is at least this tall, so rows of switches keep one rhythm.
constexpr int leastHeight = 22;
// The track-first switch keeps a point around it for the track's antialiased edge.
constexpr int edge = 1;
} // namespace

Switch::Switch(const QString& title, Arrangement arrangement, QWidget* parent)
    : QAbstractButton(parent), m_arrangement(arrangement), m_offTrack(Theme::selected), m_knobOn(Theme::onAccent),
      m_knobOff(Theme::muted) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(Fonts::system(14));
    if (arrangement == Arrangement::trackAtEnd) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The title wraps in this arrangement, so a narrower switch may need more height; this
        // tells layouts that the height depends on the width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else if (arrangement == Arrangement::trackFirst) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
}

void Switch::setTrackSize(QSize size) {
    m_track = size;
    // The track's size is part of the size hints, so layouts must ask again; a change of colours
    // needs a repaint alone.
    updateGeometry();
    update();
}

void Switch::setColors(const QColor& off, const QColor& on, const QColor& knobWhenOff) {
    m_offTrack = off;
    m_knobOn = on;
    m_knobOff = knobWhenOff;
    update();
}

int Switch::gap() const {
    switch (m_arrangement) {
    case Arrangement::titleFirst:
        return 10;
    case Arrangement::trackFirst:
        return 8;
    case Arrangement::trackAtEnd:
        return 12;
    }
    return 10;
}

QRectF Switch::trackRect() const {
    const qreal top = (height() - m_track.height()) / 2.0;
    switch (m_arrangement) {
    case Arrangement::titleFirst:
        // The track follows the measured title, not the widget's far edge, so extra width stays
        // empty on the right.
        return {qreal(fontMetrics().horizontalAdvance(text()) + gap()), top, qreal(m_track.width()),
                qreal(m_track.height())};
    case Arrangement::trackFirst:
        return {qreal(edge), top, qreal(m_track.width()), qreal(m_track.height())};
    case Arrangement::trackAtEnd:
        return {qreal(width() - m_track.width()), top, qreal(m_track.width()), qreal(m_track.height())};
    }
    return {};
}

QRect Switch::titleRect() const {
    switch (m_arrangement) {
    case Arrangement::titleFirst:
        return {0, 0, fontMetrics().horizontalAdvance(text()), height()};
    case Arrangement::trackFirst: {
        const int left = edge + m_track.width() + gap();
        return {left, 0, width() - left, height()};
    }
    case Arrangement::trackAtEnd:
        return {0, 0, width() - m_track.width() - gap(), height()};
    }
    return {};
}

QSize Switch::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text()) + gap() + m_track.width();
    const int height = std::max({metrics.height(), m_track.height(), leastHeight});
    // The edge counts on both sides, matching the offset in trackRect: a content height of 22
    // gives a hint of 24.
    if (m_arrangement == Arrangement::trackFirst)
        return {width + 2 * edge, height + 2 * edge};
    return {width, height};
}

int Switch::heightForWidth(int width) const {
    if (m_arrangement != Arrangement::trackAtEnd)
        return sizeHint().height();
    // Measures the title at the width titleRect will give it: a 200-point switch with a 38-point
    // track and a gap of 12 leaves 150. The lower bound of 1 keeps the width positive when the
    // switch is narrower than its track and gap.
    const QRect title =
        TextMeasure::boundingRect(font(), std::max(1, width - m_track.width() - gap()), Qt::TextWordWrap, text());
    return std::max({title.height(), m_track.height(), leastHeight});
}

void Switch::changeEvent(QEvent* event) {
    // The hints are measured with the font, so a new one can change the room the switch needs.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void Switch::keyPressEvent(QKeyEvent* event) {
    // Keys that pressOnEnter does not take go on to the base class, which handles Space.
    if (!FocusRing::pressOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = trackRect();
    const qreal radius = bar.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::mint : m_offTrack);
    painter.drawRoundedRect(bar, radius, radius);
    // Two points stay free on each side of the knob. A track of 38 by 22 starting at 0 has a knob
    // of 18, at 2 when off and at 18 when on.
    const qreal knob = bar.height() - 4;
    painter.setBrush(isChecked() ? m_knobOn : m_knobOff);
    painter.drawEllipse(
        QRectF(isChecked() ? bar.right() - 2 - knob : bar.left() + 2, bar.top() + 2, knob, knob));
    painter.setPen(Theme::text);
    painter.setFont(font());
    // Wrapping is limited to the arrangement whose height follows its width; the others reserve
    // the height of one line.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter |
                      (m_arrangement == Arrangement::trackAtEnd ? int(Qt::TextWordWrap) : 0);
    painter.drawText(titleRect(), flags, text());
}
