#pragma once
// A rounded rectangle filled with one colour and, if given a pen, outlined just inside its edge:
// the body of the list rows, tiles, tracks and frames of the pages. A panel that holds a picture
// or a view can also clip what it holds to its rounded shape.

#include <QColor>
#include <QPen>
#include <QWidget>

class QPainter;

class RoundedPanel : public QWidget {
public:
    RoundedPanel(const QColor& fill, qreal radius, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    // The outline, drawn inside the panel so that it is not cut at its edge.
    void setOutline(const QPen& pen);
    // Masks the panel, and so everything it holds, to its rounded shape.
    void setClipsContent(bool clips);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    QColor m_fill;
    QPen m_outline = Qt::NoPen;
    qreal m_radius;
    bool m_clips = false;
};

// Fills `box` with `fill`, its corners rounded by `radius`, antialiased and without outline:
// for widgets that paint more on top of a rounded shape.
void fillRounded(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill);
