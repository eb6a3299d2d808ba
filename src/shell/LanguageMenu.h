#pragma once
// The language menu of the sidebar and the welcome page: a borderless menu button with the
// globe and the name of the chosen language; each item sets the interface language.

#include <QToolButton>

class LanguageStore;

class LanguageMenu : public QToolButton {
    Q_OBJECT
public:
    explicit LanguageMenu(LanguageStore& store, QWidget* parent = nullptr);

    // Makes the menu's items if they are not made yet; the menu does it as it opens.
    void fillMenu();

    // Draws the button's globe ahead, from any thread (Icons::prepare).
    static void prepareIcon(qreal devicePixelRatio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Drawn by hand: the globe and the name, brighter under the pointer, with no frame and no
    // arrow (a style sheet would bring the style-sheet machinery into the first window for one
    // button).
    void paintEvent(QPaintEvent* event) override;

private:
    LanguageStore& m_store;
};
