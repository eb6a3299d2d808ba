#pragma once
// A small turning arc (16 points, muted unless told) for work whose length is not known. It
// turns only while it is visible.

#include "shell/look/Theme.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class Spinner : public QWidget {
public:
    explicit Spinner(int size = 16, const QColor& color = Theme::muted, QWidget* parent = nullptr);
    bool isTurning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    QColor m_color;
    int m_angle = 0;
};
