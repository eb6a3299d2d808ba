/*
 * Paints a short text on a rounded box and tells the layout how much room it needs. Size hint,
 * height and painting share the same padding and one-line width, so the height reserved for a
 * width agrees with the choice between one line and wrapped text when drawing. A change to one of
 * these measurements has to be made in all of them.
 */
#include "shell/look/Badge.h"

#include "shell/look/Fonts.h"
#include "shell/look/TextMeasure.h"
#include "shell/look/Theme.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int padX = 9, padY = 3;
constexpr int wrapFlags = Qt::AlignCenter | Qt::TextWordWrap;

// The width of the text on one line, rounded up: at that width it never wraps.
int oneLine(const QFont& font, const QString& text) {
    return int(std::ceil(TextMeasure::advance(font, text))) + 1;
}
} // namespace

Badge::Badge(const QString& text, QWidget* parent) : QWidget(parent), m_label(text) {
    setFont(Fonts::system(11, QFont::Bold));
    // Maximum keeps the badge from growing wider than its one-line hint, while it may still shrink
    // to the minimum.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize Badge::sizeHint() const {
    return {oneLine(font(), m_label) + 2 * padX, QFontMetrics(font()).height() + 2 * padY};
}

// The widest single word sets the limit, because wrapping happens only between words.
QSize Badge::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& word : m_label.split(' ', Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    return {widest + 2 * padX, metrics.height() + 2 * padY};
}

int Badge::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    if (width - 2 * padX >= oneLine(font(), m_label))
        return metrics.height() + 2 * padY;
    // Once the padding uses up the whole width, the text is still measured at a width of at least
    // 1.
    const QRect text = TextMeasure::boundingRect(font(), qMax(1, width - 2 * padX), wrapFlags, m_label);
    return qMax(metrics.height(), text.height()) + 2 * padY;
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Half the height of a one-line badge, not of the actual box: with a line height of 14 the
    // radius is (14 + 6) / 2 = 10, even when the text wraps and the box is taller.
    const qreal radius = (QFontMetrics(font()).height() + 2 * padY) / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::coral);
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(font());
    painter.setPen(Theme::onAccent);
    const QRectF inside = box.adjusted(padX, padY, -padX, -padY);
    const bool fits = inside.width() >= oneLine(font(), m_label);
    painter.drawText(inside, fits ? int(Qt::AlignCenter) : wrapFlags, m_label);
}
