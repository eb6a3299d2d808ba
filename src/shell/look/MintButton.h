#pragma once
// The one filled button of the program: a rounded rectangle (radius 12) around its title in the
// system font (14, semibold), padded 18 by 10 points. Its kind gives its colours: primary is mint
// with dark text; outlined is Theme::selected with mint text and a 1.5-point mint outline; plain
// is Theme::selected with the main text colour; coral is coral with dark text; a page may also
// give its own fill and text colours. The whole rounded rectangle is clickable. Hover lightens
// it, a press darkens it, Return, Enter and Space press it, and keyboard focus draws a mint ring
// around it (in room beyond its layout rectangle).

#include <QAbstractButton>
#include <QColor>
#include <QMargins>

#include <functional>

class MintButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, outlined, plain, coral, custom };

    MintButton(const QString& title, bool primary, std::function<void()> action, QWidget* parent = nullptr);
    MintButton(const QString& title, Kind kind, std::function<void()> action, QWidget* parent = nullptr);

    Kind kind() const { return m_shownKind; }
    void setKind(Kind kind);
    bool isPrimary() const { return m_shownKind == Kind::primary; }
    void setPrimary(bool primary);
    // Fills with `fill` and writes in `text` (the kind becomes custom).
    void setColors(const QColor& fill, const QColor& text);

    // Another size of the same button: the title's font, the padding and the corner radius.
    void setShape(const QFont& font, QMargins padding, qreal radius);
    // Lets the button grow and shrink with its row: its title is shortened at its end when it
    // does not fit, or, with `wrap`, broken onto more lines.
    void setFlexible(bool wrap = false);

    // The button's shape in its own coordinates (the rest is room for the focus ring).
    QRect buttonRect() const;
    // Where the title is drawn, in the same coordinates: a title wider than it is shortened, or
    // with `wrap` broken onto lines, centred in it.
    QRect titleRect() const;
    bool wraps() const { return m_wraps; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QRect titleRoom(const QRect& button) const;
    int titleHeight(int room) const;
    int heightForWidthAt(int width) const;
    QColor fillColor() const;
    QColor textColor() const;

    Kind m_shownKind;
    QColor m_customFill;
    QColor m_customText;
    QMargins m_padding{18, 10, 18, 10};
    qreal m_radius = 12;
    bool m_flexible = false;
    bool m_wraps = false;
};

// A button that tests and the focus order find by `objectName`: primary, else outlined.
MintButton* namedButton(const QString& title, bool primary, const QString& objectName,
                        std::function<void()> action);
