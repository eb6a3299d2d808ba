#pragma once
// The program's widget style: Fusion, with thin quiet scroll bars on the dark background and
// check boxes whose box stands out on the page and on cards alike.
//
// Drawn here rather than by an application-wide style sheet: a style sheet makes every widget
// of every window match its rules when polished and at each size and paint question, which cost
// about a twentieth of the start-up for two kinds of widgets.

#include <QProxyStyle>

class LookStyle final : public QProxyStyle {
public:
    LookStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
