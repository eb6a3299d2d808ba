/*
 * Builds the home page as a header above rows of clickable cards, and turns a click or key press
 * on a card into a change of page. The constructor walks a table of rows, card() makes one Tile
 * per entry, and the tile's action calls m_go with that entry's page. A Tile holds two flags,
 * hovered and pressed: its event handlers change them and ask for a repaint, and paintEvent draws
 * from them.
 */
#include "shell/HomeView.h"

#include "i18n/Localizer.h"
#include "shell/look/Badge.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <vector>

namespace {

// The tiles' page icons, in logical pixels.
constexpr int tileIconSize = 24;

// A home tile: a card that is one button, clickable anywhere on it, with hover, press and
// keyboard focus states.
class Tile : public NeonCard {
public:
    Tile(std::function<void()> action) : m_action(std::move(action)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

    // Equal shares of a row: the tiles ask for no more width than they need at least.
    QSize sizeHint() const override { return {minimumSizeHint().width(), NeonCard::sizeHint().height()}; }

protected:
    // Hover is judged against cardRect(), not the whole widget, so moves count too: the pointer
    // can cross the card's edge without entering or leaving the widget. The event still goes on to
    // the base class.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave ||
            event->type() == QEvent::HoverMove) {
            const bool inside = event->type() != QEvent::HoverLeave &&
                                cardRect().contains(static_cast<QHoverEvent*>(event)->position().toPoint());
            // Moves arrive in quick succession; a repaint is asked for only when the answer flips.
            if (inside != m_hovered) {
                m_hovered = inside;
                update();
            }
        }
        return NeonCard::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint())) {
            m_pressed = true;
            update();
            return;
        }
        // A press beside the card, or with another button, is left for the parent widget to
        // handle.
        event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_pressed) {
            event->ignore();
            return;
        }
        // The flag is cleared and the repaint asked for before run(), because the action may
        // replace the page this tile sits on. Only a left release still over the card runs it, so
        // dragging off the card before letting go cancels the click.
        m_pressed = false;
        update();
        if (event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint()))
            run();
    }
    // Keys act on the press, whereas the mouse acts on the release.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            run();
        else
            NeonCard::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCard(painter, m_hovered || m_pressed, m_pressed);
        // Qt sets this window attribute when focus last moved by keyboard, so a tile focused by a
        // click shows no ring.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QColor ring = Theme::mint;
            ring.setAlphaF(0.7);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            // The outline runs 3 pixels outside the card, and the radius grows by the same 3 to
            // keep the corners parallel. With a pen 2 wide it covers the band from 2 to 4 pixels
            // beyond the edge.
            painter.drawRoundedRect(QRectF(cardRect()).adjusted(-3, -3, 3, 3), radius() + 3, radius() + 3);
        }
    }

private:
    void run() {
        // The page switch discards this page: call it last.
        if (m_action)
            m_action();
    }
    std::function<void()> m_action;
    // True from a left press on the card until the next release, wherever the pointer goes
    // meanwhile.
    bool m_pressed = false;
    bool m_hovered = false;
};

} // namespace

// The texts are looked up once, here; after a language change RootView builds a new page rather
// than updating this one.
HomeView::HomeView(std::function<void(Page)> go, QWidget* parent) : QWidget(parent), m_go(std::move(go)) {
    setObjectName("homeView");
    QVBoxLayout* layout = flushColumn(this, 24);
    layout->addLayout(pageHeader(
        Localizer::text("Bienvenue"),
        Localizer::text("Choisis ce que tu veux faire. Les nouveautés exclusives sont marquées en corail."),
        "homeGreeting", "homeHint"));

    // The texts are the French keys handed to Localizer::text, so rewording one changes what is
    // looked up. A null badge means the tile has none.
    struct TileText {
        Page page;
        const char* title;
        const char* description;
        const char* badge;
    };
    const std::vector<std::vector<TileText>> rows = {
        {{Page::photoImport, "Sauvegarder mes photos et vidéos",
          "Un seul clic. Seules les nouveautés sont copiées, sans doublons.", nullptr},
         {Page::lighten, "Alléger pour envoyer",
          "Vidéos, photos, PDF à la bonne taille pour WhatsApp, Telegram ou Mail.",
          "EXCLUSIF · LIEU EFFACÉ"}},
        {{Page::conversations, "Garder une conversation",
          "Toute la discussion avec une personne, en PDF propre et daté.", "EXCLUSIF · PREUVE DATÉE"},
         {Page::print, "Imprimer",
          "Photos, documents, conversations, notes, contacts\u00a0: tout ce qui s'imprime, bien mis en page.",
          nullptr},
         {Page::transfer, "De l'ordinateur vers l'iPhone",
          "Un code à scanner pour envoyer par le Wi-Fi local, même les gros fichiers.",
          "EXCLUSIF · GROS FICHIERS"}},
        {{Page::filesCopy, "Copier un dossier",
          "Copie un dossier entier vers une clé USB ou un disque externe, en un clic.", nullptr},
         {Page::vault, "Coffre verrouillé", "Protège des fichiers par le mot de passe de ta session.",
          nullptr}},
    };
    int rowNumber = 0;
    for (const auto& tiles : rows) {
        auto* row = new QHBoxLayout;
        row->setObjectName(QString("homeRow_%1").arg(++rowNumber));
        row->setSpacing(16);
        for (const TileText& tile : tiles) {
            NeonCard* made = card(tile.page, Localizer::text(QString::fromUtf8(tile.title)),
                                  Localizer::text(QString::fromUtf8(tile.description)),
                                  tile.badge ? Localizer::text(QString::fromUtf8(tile.badge)) : QString());
            // Equal stretch shares the width: three tiles in a row 1000 pixels wide get (1000 - 2
            // * 16) / 3, about 322 each, as long as none needs more. The top alignment keeps each
            // tile at its own height instead of the tallest one's.
            row->addWidget(made, 1, Qt::AlignTop);
        }
        layout->addLayout(row);
    }
    layout->addStretch();
    OuterRoom::reservePage(this);
}

// The tile is returned without a parent; the caller must put it in a layout, which hands it to the
// page. As a child of the page it cannot outlive the `this` its action captures.
NeonCard* HomeView::card(Page page, const QString& title, const QString& description, const QString& badge) {
    auto* tile = new Tile([this, page] {
        if (m_go)
            m_go(page);
    });
    tile->setObjectName("homeTile_" + Pages::rawValue(page));
    // The tile is a plain widget whose title sits in a child label, so screen readers need the
    // name set here.
    tile->setAccessibleName(title);
    auto* stack = tile->contentLayout();
    stack->setSpacing(10);
    stack->addWidget(new SymbolView(Pages::icon(page), Theme::mint, tileIconSize));
    auto* heading = cardTitle(title);
    heading->setObjectName("tileTitle");
    stack->addWidget(heading);
    if (!badge.isEmpty()) {
        auto* mark = new Badge(badge);
        mark->setObjectName("tileBadge");
        // Left alignment keeps the badge at its own width instead of stretching it across the
        // card.
        stack->addWidget(mark, 0, Qt::AlignLeft);
    }
    auto* text = textLabel(description, Fonts::system(14), Theme::muted);
    text->setObjectName("tileDescription");
    stack->addWidget(text);
    // Lets clicks and hover on the icon and texts reach the tile itself. It comes last because it
    // covers only the children present by now.
    for (auto* child : tile->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

// Colour and size must match those card() uses. Pages without a tile, such as Page::explore, are
// prepared as well.
void HomeView::prepareIcons(qreal devicePixelRatio) {
    for (const Page page : Pages::all)
        if (page != Page::home)
            Icons::prepare(Pages::icon(page), Theme::mint, tileIconSize, devicePixelRatio);
}
