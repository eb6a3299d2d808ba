#include "shell/look/Wordmark.h"

#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Theme.h"

#include <QFontMetrics>
#include <QPainter>

Wordmark::Wordmark(qreal size, QFont::Weight weight, QWidget* parent)
    : QWidget(parent), font(Fonts::rounded(size, weight)), name(Localizer::text("Ferrolin")) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Wordmark::sizeHint() const {
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(name) + 2, metrics.height()};
}

void Wordmark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Theme::text);
    painter.drawText(rect(), Qt::AlignCenter, name);
}
