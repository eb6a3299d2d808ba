#pragma once
// The one progress line of the program: a thin capsule track (6 points) with the part done in
// mint from its leading edge. A run that has started shows at least a round dot.

#include <QColor>
#include <QWidget>

class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget* parent = nullptr);
    // `done` of `total`; a total of 0 or less counts as 1, and the share is kept within 0 to 1.
    void setProgress(qint64 done, qint64 total);
    // The share as a fraction between 0 and 1.
    void setFraction(double fraction);
    double fraction() const { return m_value; }
    // The track's colour: Theme::selected unless told.
    void setTrackColor(const QColor& color);
    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
    QColor m_track;
};
