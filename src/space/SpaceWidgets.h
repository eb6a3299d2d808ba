#pragma once
// Pieces of the disk-space page: texts, the waiting row's spinner, the size bar of a disk row,
// and the coral trash button.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace SpaceWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap = true);

// One line of text that ends in an ellipsis when it does not fit; text() keeps the whole text.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString& text, const QFont& font, const QColor& color);
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// An indeterminate circular progress indicator in mint.
class Spinner : public QWidget {
public:
    Spinner();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer timer;
    int angle = 0;
};

// A 6-point bar: a faint track and, from the leading edge, `fraction` of it in mint.
class SizeBar : public QWidget {
public:
    explicit SizeBar(double fraction);
    double fraction() const { return share; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double share;
};

// The trash button: onAccent text on a coral rounded rectangle; drawn at 40% when disabled.
class CoralButton : public QAbstractButton {
public:
    explicit CoralButton(const QString& title);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace SpaceWidgets
