/*
 * Shows a text in limited room by breaking it into lines and, if there are too many, shortening
 * it. shownLines() does this for a given width, and both heightForWidth() and painting use it, so
 * the reserved height matches the lines drawn. Setters that affect the size notify the layout;
 * those that affect only the look just repaint.
 */
#include "shell/look/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), m_full(text) {
    m_color = palette().color(QPalette::WindowText);
    // The width hint is ignored, so a long text does not widen the page; the layout decides the
    // width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setToolTip(text);
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : ElidedLabel(text, parent) {
    setFont(font);
    setColor(color);
}

void ElidedLabel::setText(const QString& text) {
    if (m_full == text)
        return;
    m_full = text;
    setToolTip(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& c) {
    m_color = c;
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    update();
}

void ElidedLabel::setMaxLines(int lines) {
    // Zero or negative counts become one line.
    m_maxLines = std::max(1, lines);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    updateGeometry();
}

QStringList ElidedLabel::shownLines(int width) const {
    const QFontMetrics metrics(font());
    // Before a width is known the text counts as a single line, which also keeps the height at one
    // line.
    if (width <= 0)
        return {m_full};
    // Breaks the text anywhere into lines of the width, keeping whole characters.
    const auto wrap = [&](const QString& text) {
        QStringList lines;
        QString line;
        for (const QChar c : text) {
            // An empty line accepts its first character even if that is wider than the line, so
            // wrapping moves forward at any width.
            if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
                lines << line;
                line.clear();
            }
            line += c;
        }
        // An empty text still gives one empty line, so callers can rely on a first line.
        if (!line.isEmpty() || lines.isEmpty())
            lines << line;
        return lines;
    };
    QStringList lines = wrap(m_full);
    if (lines.size() <= m_maxLines)
        return lines;
    // Only this single-line case follows the chosen elide mode; several lines are shortened in the
    // middle.
    if (m_maxLines == 1)
        return {metrics.elidedText(m_full, m_elideMode, width)};
    // Shortened in the middle until its broken lines fit.
    int budget = width * m_maxLines;
    do {
        budget -= metrics.averageCharWidth();
        lines = wrap(metrics.elidedText(m_full, Qt::ElideMiddle, budget));
    } while (lines.size() > m_maxLines && budget > width);
    // Cuts any surplus lines if the budget ran out first.
    return lines.mid(0, m_maxLines);
}

int ElidedLabel::heightForWidth(int width) const {
    return int(shownLines(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_full), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void ElidedLabel::changeEvent(QEvent* event) {
    // Both hints are measured with the font, so the layout has to ask for them again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const QStringList lines = shownLines(width());
    // One line is centred in the full height, whereas several are stacked from the top.
    if (lines.size() == 1) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, lines.first());
        return;
    }
    const int step = fontMetrics().lineSpacing();
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(0, i * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
}
