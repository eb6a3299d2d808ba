#pragma once
// The frame of every block of a page: a card filled with Theme::card, a 1-point mint outline
// with a soft mint glow, corner radius 20, content padded 22 points and stretched to the full
// width offered.

#include <QWidget>

class QVBoxLayout;

class NeonCard : public QWidget {
    Q_OBJECT
public:
    explicit NeonCard(QWidget* parent = nullptr);
    // The layout that holds the card's content.
    QVBoxLayout* contentLayout() const { return layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout;
};
