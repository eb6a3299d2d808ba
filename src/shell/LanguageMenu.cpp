#include "shell/LanguageMenu.h"

#include "shell/i18n/LanguageStore.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QMenu>

LanguageMenu::LanguageMenu(LanguageStore& store, QWidget* parent) : QToolButton(parent), store(store) {
    setObjectName("languageMenu");
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(Localizer::text("Langue"));
    setFont(Fonts::system(13));
    setIcon(QIcon(Icons::pixmap("globe", Theme::muted, 14, devicePixelRatioF())));
    setText(AppLanguages::nativeName(Localizer::language()));

    auto* menu = new QMenu(this);
    menu->setObjectName("languageMenuItems");
    for (const AppLanguage language : AppLanguages::all) {
        QAction* action = menu->addAction(AppLanguages::nativeName(language));
        action->setData(AppLanguages::rawValue(language));
        if (language == store.language())
            action->setIcon(QIcon(Icons::pixmap("checkmark", Theme::text, 14, devicePixelRatioF())));
        connect(action, &QAction::triggered, this, [&store = this->store, language] {
            // The window rebuilds itself, this menu included, on the change: let the menu
            // finish its event first.
            QMetaObject::invokeMethod(
                &store, [&store, language] { store.setLanguage(language); }, Qt::QueuedConnection);
        });
    }
    setMenu(menu);
}
