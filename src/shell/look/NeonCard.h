#pragma once
// The frame of every block of a page: a card filled with Theme::card, clipped to a rounded
// rectangle (radius 20), outlined in mint (1 point) with a soft mint glow (opacity 0.28, blur
// 8), its content padded 22 points and stretched to the full width offered, aligned to the
// leading edge. The glow is painted beyond the card's layout rectangle (OuterRoom), so the
// card sits exactly where its layout puts it.

#include <QWidget>

class QVBoxLayout;

class NeonCard : public QWidget {
    Q_OBJECT
public:
    explicit NeonCard(QWidget* parent = nullptr);
    // A card that tests find by `objectName`, its content `spacing` points apart.
    NeonCard(const QString& objectName, int spacing, QWidget* parent = nullptr);

    // The layout that holds the card's content.
    QVBoxLayout* contentLayout() const { return m_layout; }

    // Another card shape: corner radius, padding around the content, and glow blur.
    void setShape(qreal radius, int padding, qreal glowBlur);
    // Fixes the width of the card itself (its glow comes on top).
    void setFixedCardWidth(int width);

    // The card in the widget's coordinates; the rest of the widget is room for the glow.
    QRect cardRect() const;
    qreal radius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints the card; a highlighted card (hovered) glows brighter, a pressed one is lighter.
    void paintCard(QPainter& painter, bool highlighted, bool pressed) const;

private:
    QVBoxLayout* m_outer;
    QVBoxLayout* m_layout;
    qreal m_cornerRadius = 20;
    int m_padding = 22;
    qreal m_glowBlur = 8;
};
