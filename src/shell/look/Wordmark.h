#pragma once
// The product name in the rounded face, coloured Theme::text, with a mint sheen: a band half
// as wide as the name (clear, mint, clear) that crosses the letters from left to right every
// 7 seconds, linear, shown only inside the letters. When the desktop asks for reduced motion
// as the wordmark comes on screen, the band stays outside the name and nothing moves. Only
// the strip the band covers is repainted, about as often as the band moves by one device pixel
// (at most 30 times a second).

#include <QFont>
#include <QPainterPath>
#include <QWidget>

class QTimeLine;

class Wordmark : public QWidget {
    Q_OBJECT
public:
    // Where the band rests, and where each crossing starts and ends (in widths of the name).
    static constexpr qreal restingPhase = -0.6;
    static constexpr qreal finalPhase = 1.1;
    static constexpr int crossingMilliseconds = 7000;

    Wordmark(qreal size, QFont::Weight weight, QWidget* parent = nullptr);

    QString name() const { return m_productName; }
    // The band's leading edge, in widths of the name.
    qreal phase() const { return m_sheenPhase; }
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setPhase(qreal phase);
    // The band's horizontal extent in the widget, for a phase.
    std::pair<qreal, qreal> band(qreal phase) const;
    qreal nameWidth() const;
    void adjustFrameRate();

    QFont m_font;
    QString m_productName;
    const QPainterPath& letters() const;
    mutable QPainterPath m_letters; // the name's outline, at its place in the widget, made at first paint
    qreal m_sheenPhase = restingPhase;
    QTimeLine* m_sheen = nullptr;
};
