#include "shell/look/LookStyle.h"

#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Scroll bars: 10 pixels across, the handle 2 pixels in from every side, at least 32 long.
constexpr int barExtent = 10;
constexpr int barInset = 2;
constexpr int handleLeast = 32;
constexpr qreal handleRadius = 3;

// Check boxes: a 14-pixel box inside its border, 8 pixels before the label.
constexpr int boxInside = 14;
constexpr int boxBorder = 2;
constexpr int boxSide = boxInside + 2 * boxBorder;
constexpr qreal boxRadius = 4;
constexpr int labelSpacing = 8;

QColor handleColor(bool hovered) {
    QColor color = Theme::text;
    color.setAlphaF(hovered ? 0.32 : 0.18);
    return color;
}

// Where a scroll bar's parts lie: no arrow buttons, the handle sized by the page it shows.
QRect scrollBarPart(const QStyleOptionSlider& bar, QStyle::SubControl part) {
    const bool across = bar.orientation == Qt::Horizontal;
    const QRect groove = bar.rect.adjusted(barInset, barInset, -barInset, -barInset);
    const int length = across ? groove.width() : groove.height();
    int handle = length;
    if (bar.maximum != bar.minimum) {
        const qint64 range = qint64(bar.maximum) - bar.minimum;
        handle = int(qint64(bar.pageStep) * length / (range + bar.pageStep));
        if (handle < handleLeast || range > INT_MAX / 2)
            handle = handleLeast;
        handle = qMin(handle, length);
    }
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      length - handle, bar.upsideDown);
    const auto span = [&](int from, int size) {
        return across ? QRect(groove.left() + from, groove.top(), size, groove.height())
                      : QRect(groove.left(), groove.top() + from, groove.width(), size);
    };
    switch (part) {
    case QStyle::SC_ScrollBarGroove:
        return groove;
    case QStyle::SC_ScrollBarSlider:
        return span(start, handle);
    case QStyle::SC_ScrollBarSubPage:
        return span(0, start);
    case QStyle::SC_ScrollBarAddPage:
        return span(start + handle, length - start - handle);
    default: // the arrow buttons and the first and last lines take no room
        return {};
    }
}

} // namespace

LookStyle::LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int LookStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return barExtent;
    case PM_ScrollBarSliderMin:
        return handleLeast;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return boxSide;
    case PM_CheckBoxLabelSpacing:
        return labelSpacing;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect LookStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                const QWidget* widget) const {
    if (control == CC_ScrollBar)
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option))
            return visualRect(bar->direction, bar->rect, scrollBarPart(*bar, part));
    return QProxyStyle::subControlRect(control, option, part, widget);
}

QStyle::SubControl LookStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                    const QPoint& point, const QWidget* widget) const {
    if (control == CC_ScrollBar)
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
                if (subControlRect(control, bar, part, widget).contains(point))
                    return part;
            return SC_None;
        }
    return QProxyStyle::hitTestComplexControl(control, option, point, widget);
}

void LookStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const {
    const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    if (!bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // No track: the handle alone, brighter under the pointer; the whole length when there is
    // nothing to scroll but the bar is shown all the same.
    const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    if (handle.isEmpty())
        return;
    const bool hovered = (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handleColor(hovered));
    painter->drawRoundedRect(QRectF(handle), handleRadius, handleRadius);
    painter->restore();
}

QSize LookStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                  const QWidget* widget) const {
    // A check box is its box, the spacing and its label, with no room around them.
    if (type == CT_CheckBox)
        return {boxSide + labelSpacing + contents.width(), qMax(boxSide, contents.height())};
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

void LookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // An outline in the secondary text colour on the darkest fill; ticked, a mint box with its
    // tick; with keyboard focus, a mint outline (a light one around a ticked box).
    const bool ticked = option->state & (State_On | State_NoChange);
    const bool focused = option->state & State_HasFocus;
    const bool enabled = option->state & State_Enabled;
    QColor border = Theme::muted;
    if (ticked)
        border = Theme::mint;
    if (!enabled)
        border = QColor(0x4A, 0x51, 0x63); // the outline, dimmed
    if (focused)
        border = ticked ? Theme::text : Theme::mint;
    const QColor fill = ticked ? Theme::mint : Theme::background;

    const QRectF box = QRectF(option->rect.topLeft(), QSizeF(boxSide, boxSide));
    QPainterPath outer;
    outer.addRoundedRect(box, boxRadius, boxRadius);
    QPainterPath inner;
    inner.addRoundedRect(box.adjusted(boxBorder, boxBorder, -boxBorder, -boxBorder), boxRadius - boxBorder,
                         boxRadius - boxBorder);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outer, fill);
    painter->fillPath(outer.subtracted(inner), border);
    if (ticked) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(box.topLeft() + QPointF(boxBorder, boxBorder),
                            Icons::pixmap(QStringLiteral("checkmark"), Qt::black, boxInside, ratio));
    }
    painter->restore();
}
