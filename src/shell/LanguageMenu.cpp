#include "shell/LanguageMenu.h"

#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QMenu>
#include <QPainter>

namespace {

constexpr int symbolSize = 14;
// Room around the globe and the name, and between them (the globe sits centred in its own
// column, two pixels wider on each side).
constexpr int padX = 4, padY = 3;
constexpr int symbolColumn = symbolSize + 4;
// The room a tool button's frame takes beyond its content, right and below, kept so that the
// sidebar and the welcome page lay out as they always have.
constexpr int frameRoom = 3;
const QString globe = QStringLiteral("globe");

QString css(const QColor& color) {
    return color.name(QColor::HexRgb);
}

} // namespace

LanguageMenu::LanguageMenu(LanguageStore& store, QWidget* parent) : QToolButton(parent), m_store(store) {
    setObjectName("languageMenu");
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(Localizer::text("Langue"));
    setFont(Fonts::system(13));
    setIconSize(QSize(symbolSize, symbolSize));
    setIcon(QIcon(Icons::pixmap(globe, Theme::muted, symbolSize, devicePixelRatioF())));
    setText(AppLanguages::nativeName(Localizer::language()));

    // The items, their style and the checkmark are made when the menu first opens: the first
    // window does not wait for a menu nobody has opened yet.
    auto* menu = new QMenu(this);
    menu->setObjectName("languageMenuItems");
    connect(menu, &QMenu::aboutToShow, this, &LanguageMenu::fillMenu);
    setMenu(menu);
}

void LanguageMenu::fillMenu() {
    QMenu* menu = this->menu();
    if (!menu || !menu->isEmpty())
        return;
    menu->setFont(Fonts::system(13));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3;"
                                       " padding: 4px; }"
                                       "QMenu::item { padding: 5px 16px 5px 6px; background: transparent; }"
                                       "QMenu::item:selected { background: %3; color: %2; }"
                                       "QMenu::icon { padding-left: 8px; }")
                            .arg(css(Theme::card), css(Theme::text), css(Theme::selected)));
    const QIcon checkmark(Icons::pixmap("checkmark", Theme::text, symbolSize, devicePixelRatioF()));
    for (const AppLanguage language : AppLanguages::all) {
        QAction* action = menu->addAction(AppLanguages::nativeName(language));
        action->setObjectName("languageMenu_" + AppLanguages::rawValue(language));
        action->setData(AppLanguages::rawValue(language));
        if (language == m_store.language())
            action->setIcon(checkmark);
        connect(action, &QAction::triggered, this, [&store = this->m_store, language] {
            // The window rebuilds itself, this menu included, on the change: let the menu
            // finish its event first.
            QMetaObject::invokeMethod(
                &store, [&store, language] { store.setLanguage(language); }, Qt::QueuedConnection);
        });
    }
}

QSize LanguageMenu::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize name = metrics.size(Qt::TextShowMnemonic, text());
    // As a tool button measures its name: with a space's room on each side.
    return {padX + symbolColumn + name.width() + 2 * metrics.horizontalAdvance(u' ') + frameRoom + padX,
            padY + qMax(symbolSize, name.height()) + frameRoom + padY};
}

QSize LanguageMenu::minimumSizeHint() const {
    return sizeHint();
}

void LanguageMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inside = rect().adjusted(padX, padY, -padX, -padY);
    const QRect symbol(inside.left(), inside.top(), symbolColumn, inside.height());
    icon().paint(&painter, symbol, Qt::AlignCenter);
    painter.setFont(font());
    painter.setPen(underMouse() ? Theme::text : Theme::muted);
    painter.drawText(inside.adjusted(symbolColumn, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                     text());
}

void LanguageMenu::prepareIcon(qreal devicePixelRatio) {
    Icons::prepare(globe, Theme::muted, symbolSize, devicePixelRatio);
}
