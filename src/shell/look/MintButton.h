#pragma once
// The one kind of button: a rounded rectangle (radius 12) around its title in the system font
// (14, semibold), padded 18 by 10 points. The filled form (primary) is mint with dark text; the
// outlined form is Theme::selected with mint text and a 1.5-point mint outline. The whole
// rounded rectangle is clickable. Hover lightens it, a press darkens it, and keyboard focus
// draws a mint ring around it (in room beyond its layout rectangle).

#include <QAbstractButton>
#include <QMargins>

#include <functional>

class MintButton : public QAbstractButton {
    Q_OBJECT
public:
    MintButton(const QString& title, bool primary, std::function<void()> action, QWidget* parent = nullptr);

    bool isPrimary() const { return primary; }
    void setPrimary(bool primary);

    // Another size of the same button: the title's font, the padding and the corner radius.
    void setShape(const QFont& font, QMargins padding, qreal radius);

    // The button's shape in its own coordinates (the rest is room for the focus ring).
    QRect buttonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    bool primary;
    QMargins padding{18, 10, 18, 10};
    qreal radius = 12;
};
