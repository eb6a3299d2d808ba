/*
 * Measures the path with a text layout and draws it with the same font and wrap mode, so the lines
 * counted match the lines painted. setPath() stores the full text only; the shortened form is
 * worked out again from the current width whenever it is asked for, painting included.
 */
#include "duplicates/DupPathLabel.h"

#include "shell/look/Fonts.h"
#include "shell/look/Theme.h"

#include <QPainter>
#include <QTextLayout>

namespace {

QTextOption anywhere() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    return option;
}

} // namespace

DupPathLabel::DupPathLabel(QWidget* parent) : QWidget(parent) {
    setObjectName("folderPath");
    setFont(Fonts::system(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DupPathLabel::setPath(const QString& path) {
    if (path == m_full)
        return;
    m_full = path;
    // Another path can need another number of lines, so the parent layout has to ask for the
    // height again.
    updateGeometry();
    update();
}

QString DupPathLabel::shown(int width) const {
    if (lines(m_full, width) <= 2)
        return m_full;
    // As much of both ends as fits around the ellipsis.
    int low = 0, high = int(m_full.size());
    // Binary search for the largest number of kept characters that fits in two lines. Rounding
    // `keep` up makes `low = keep` advance, without which the loop would never end once the bounds
    // are one apart.
    while (low < high) {
        const int keep = (low + high + 1) / 2;
        if (lines(elided(keep), width) <= 2)
            low = keep;
        else
            high = keep - 1;
    }
    return elided(low);
}

QString DupPathLabel::elided(int keep) const {
    // An odd count gives its extra character to the front: 7 keeps the first 4 and the last 3.
    const int head = (keep + 1) / 2;
    return m_full.left(head) + QChar(0x2026) + m_full.right(keep - head);
}

int DupPathLabel::lines(const QString& text, int width) const {
    QTextLayout layout(text, font());
    layout.setTextOption(anywhere());
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        ++count;
    }
    layout.endLayout();
    // An empty path still takes the height of one line.
    return qMax(1, count);
}

int DupPathLabel::heightForWidth(int width) const {
    return qMin(2, lines(m_full, width)) * QFontMetrics(font()).lineSpacing();
}

QSize DupPathLabel::sizeHint() const {
    return {200, heightForWidth(400)};
}

QSize DupPathLabel::minimumSizeHint() const {
    return {50, QFontMetrics(font()).lineSpacing()};
}

void DupPathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Theme::muted);
    painter.drawText(QRectF(rect()), shownText(), anywhere());
}
