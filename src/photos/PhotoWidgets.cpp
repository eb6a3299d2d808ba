/*
 * Draws the iPhone connection badge and puts the counts of a copy run into words. A badge's look
 * is fixed when it is made; painting derives the brightness from the clock through level, so
 * breathing needs only a timer that asks for repaints and no stored animation state.
 */
#include "photos/PhotoWidgets.h"

#include "i18n/Localizer.h"
#include "platform/Clock.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/Glow.h"
#include "shell/look/Icons.h"
#include "shell/look/Motion.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {
// Free margin around the capsule for its glow: sizeHint adds it on both sides and paintEvent draws
// inside it.
constexpr int glowRoom = 12;
constexpr double referenceDate = 978307200.0; // 1 January 2001, seconds since 1970
} // namespace

ConnectionBadge::ConnectionBadge(const QString& icon, const QString& label, const QColor& color, bool pulse,
                                 QWidget* parent)
    : QWidget(parent), m_symbol(icon), m_text(label), m_colour(color), m_pulse(pulse) {
    setFont(Fonts::system(12.5, QFont::DemiBold));
    OuterRoom::set(this, glowRoom);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (pulse && !Motion::reduced()) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        // About 30 repaints a second.
        m_timer->start(33);
    }
}

QSize ConnectionBadge::sizeHint() const {
    // Padding, icon, gap, text, padding: these must match the offsets in paintEvent. A text 100
    // wide gives 145, or 169 with the glow room.
    const int width = 12 + 13 + 8 + fontMetrics().horizontalAdvance(m_text) + 12;
    const int height = std::max(13, fontMetrics().height()) + 12;
    return {width + 2 * glowRoom, height + 2 * glowRoom};
}

// The sine is moved from -1..1 to 0..1 and repeats about every 2.6 seconds (2π / 2.4). Without a
// pulse the level is constant.
double ConnectionBadge::level(double seconds) const {
    if (m_pulse)
        return (std::sin(2.4 * (seconds - referenceDate)) + 1) * 0.5;
    return m_colour == Theme::mint ? 1.0 : 0.4;
}

void ConnectionBadge::paintEvent(QPaintEvent*) {
    const double p = level(Clock::secondsSince1970());
    // The half-pixel inset keeps the one-pixel outline sharp and inside the capsule.
    const QRectF capsule = QRectF(OuterRoom::inner(this)).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_pulse) {
        QColor glow = m_colour;
        glow.setAlphaF(0.25 + 0.3 * p);
        Glow::paint(painter, capsule, radius, glow, 8);
        // The glow paints the shape too: the card's own fill goes back under the see-through one.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::card);
        painter.drawRoundedRect(capsule, radius, radius);
    }
    QColor fill = m_colour;
    fill.setAlphaF(0.12 + 0.1 * p);
    QColor line = m_colour;
    line.setAlphaF(0.35 + 0.35 * p);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);
    const QRectF content = capsule.adjusted(12, 0, -12, 0);
    // Half of the 13-pixel icon, to centre it.
    const double iconTop = content.center().y() - 6.5;
    painter.drawPixmap(QPointF(content.left(), iconTop),
                       Icons::pixmap(m_symbol, m_colour, 13, devicePixelRatioF()));
    painter.setPen(m_colour);
    painter.drawText(content.adjusted(13 + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// Each count picks its own plural form, and zeros are written out too.
QString PhotoCounts::copied(qint64 copied, qint64 present, qint64 failed) {
    return Localizer::plural("one:%@ copié|other:%@ copiés", copied, {countString(copied)}) +
           Localizer::plural("one:, %@ déjà présent|other:, %@ déjà présents", present,
                             {countString(present)}) +
           Localizer::plural("one:, %@ échec|other:, %@ échecs", failed, {countString(failed)}) +
           Localizer::text(".");
}
