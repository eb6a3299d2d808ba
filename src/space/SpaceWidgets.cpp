#include "space/SpaceWidgets.h"

#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QPainter>

namespace SpaceWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap) {
    return textLabel(text, font, color, wrap);
}

OneLineLabel::OneLineLabel(const QString& text, const QFont& font, const QColor& color) : QLabel(text) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void OneLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

Spinner::Spinner() {
    setFixedSize(20, 20);
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, this, [this] {
        angle = (angle + 12) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    timer.start();
}

void Spinner::hideEvent(QHideEvent*) {
    timer.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = Theme::mint;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 2.5));
    painter.drawEllipse(box);
    QPen arc(Theme::mint, 2.5);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    painter.drawArc(box, -angle * 16, 100 * 16);
}

SizeBar::SizeBar(double fraction) : share(qBound(0.0, fraction, 1.0)) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SizeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = Qt::white;
    track.setAlphaF(0.06);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    const double filled = width() * share;
    if (filled > 0) {
        painter.setBrush(Theme::mint);
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), qMin(4.0, filled / 2), 4);
    }
}

CoralButton::CoralButton(const QString& title) {
    setText(title);
    setFont(Fonts::system(14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::drawsItsOwn(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CoralButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 20};
}

void CoralButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? Theme::coral.darker(112) : Theme::coral);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    painter.setFont(font());
    painter.setPen(Theme::onAccent);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setOpacity(1.0);
        painter.setPen(QPen(Theme::text, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
}

} // namespace SpaceWidgets
