#pragma once
// Small building blocks of the conversations page: labels in the page's fonts and colours, a
// one-line label that shortens its text in the middle, and plain buttons drawn as a filled
// rounded rectangle around their label.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>

#include "shell/look/ElidedLabel.h"

namespace PageWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap = true,
              const QString& objectName = {});

} // namespace PageWidgets

// A plain button whose label carries its own fill and rounded shape: the source tabs and the
// "Créer le PDF" button.
class FilledButton : public QAbstractButton {
public:
    FilledButton(const QString& text, QWidget* parent = nullptr);
    void setColors(const QColor& fill, const QColor& textColor);
    void setShape(qreal radius, int verticalPadding, int horizontalPadding);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor fill;
    QColor textColor;
    qreal radius = 12;
    int verticalPadding = 11;
    int horizontalPadding = 12;
};

// An on/off switch with its label on the right: a capsule track, mint when on, with a round
// knob. The whole widget takes clicks.
class SwitchButton : public QAbstractButton {
public:
    explicit SwitchButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};
