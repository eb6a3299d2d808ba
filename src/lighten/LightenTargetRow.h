/*
 * Draws a clickable row with a wrapping title on the left and a one-line limit on the right.
 * titleRect() does the measuring for both heightForWidth() and paintEvent(), so the height the
 * layout grants matches the lines that are painted. The chosen state is set from outside through
 * setSelected(); a click does not change it here.
 */
#pragma once
// One row of the light-copy page's target card: the app's name, a flexible space, its limit;
// mint while it is the chosen target.

#include "shell/look/Fonts.h"
#include "shell/look/Theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

class LightenTargetRow : public QAbstractButton {
public:
    LightenTargetRow(QString title, QString limit) : m_title(std::move(title)), m_limit(std::move(limit)) {
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Without this flag the layout would not ask heightForWidth(), and a wrapped title would
        // be cut off.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setSelected(bool on) {
        m_selected = on;
        update();
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override {
        const QFontMetrics titleMetrics(Fonts::system(14, QFont::DemiBold));
        const QFontMetrics limitMetrics(Fonts::system(12));
        // The width of both texts on one line: 28 is the 14 pixel margin on each side and 8 the
        // gap between them. The 22 added to the height is 11 above and 11 below.
        return {titleMetrics.horizontalAdvance(m_title) + limitMetrics.horizontalAdvance(m_limit) + 28 + 8,
                std::max(titleMetrics.height(), limitMetrics.height()) + 22};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The 10000 is only a height no title reaches. A title needing 34 pixels at this width
        // gives a row of 56.
        return titleRect(QRect(0, 0, width, 10000)).height() + 22;
    }

protected:
    // Where the title goes: beside the limit, on as many lines as it needs.
    QRect titleRect(const QRect& bounds) const {
        const int limitWidth = QFontMetrics(Fonts::system(12)).horizontalAdvance(m_limit);
        // The limit is served first and the title gets the rest: in a row 262 wide with a limit 80
        // wide, 262 - 14 - 14 - 80 - 8 leaves 146. The margins here must match those in sizeHint()
        // and paintEvent().
        const QRect room = bounds.adjusted(14, 11, -14 - limitWidth - 8, -11);
        // The width is kept at 1 or more, so a row narrower than its limit still gives the
        // measurement a valid rectangle.
        const QRect needed = QFontMetrics(Fonts::system(14, QFont::DemiBold))
                                 .boundingRect(QRect(room.topLeft(), QSize(std::max(1, room.width()), 10000)),
                                               Qt::TextWordWrap, m_title);
        return {room.left(), room.top(), room.width(), needed.height()};
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, m_selected ? Theme::mint : Theme::selected);
        // The chosen colour comes before the disabled one, so a chosen row keeps its accent text
        // even when it is disabled.
        painter.setPen(m_selected ? Theme::onAccent : isEnabled() ? Theme::text : Theme::muted);
        painter.setFont(Fonts::system(12));
        painter.drawText(rect().adjusted(14, 11, -14, -11), Qt::AlignRight | Qt::AlignVCenter, m_limit);
        painter.setFont(Fonts::system(14, QFont::DemiBold));
        const QRect text = titleRect(rect());
        // Only the left edge and width come from the measurement. The full inner height is used so
        // that a short title is centred in a row taller than it needs.
        painter.drawText(QRect(text.left(), 11, text.width(), height() - 22),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_title);
    }

private:
    QString m_title, m_limit;
    bool m_selected = false;
};
