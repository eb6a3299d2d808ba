/*
 * Prepares the application object and opens its windows. The constructor sets the names, version
 * and look first, then tells UpdateChecker how to ask for the language and starts it. Windows come
 * separately, through openWindow().
 */
#include "shell/QuarelApp.h"

#include "shell/RootView.h"
#include "shell/UpdateChecker.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Theme.h"

#include <QPalette>
#include <QStyleFactory>

#ifndef FERROLIN_VERSION
// Used when the build defines no version.
#define FERROLIN_VERSION "0.0.0"
#endif

// QApplication keeps the reference to argc, so argc and argv must live as long as this object.
QuarelApp::QuarelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setUpLook();
    // A function rather than a fixed code: each call reads the language in force at that moment.
    // It is set before the checker starts.
    UpdateChecker::languageCode = [] { return AppLanguages::rawValue(Localizer::resolved()); };
    UpdateChecker::startIfNeeded();
}

void QuarelApp::setUpLook() {
    QCoreApplication::setOrganizationName("Ferrolin");
    QCoreApplication::setApplicationName("Ferrolin");
    QCoreApplication::setApplicationVersion(FERROLIN_VERSION);

    // Always dark, whatever the desktop's appearance.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette palette;
    palette.setColor(QPalette::Window, Theme::background);
    palette.setColor(QPalette::WindowText, Theme::text);
    palette.setColor(QPalette::Base, Theme::card);
    palette.setColor(QPalette::AlternateBase, Theme::selected);
    palette.setColor(QPalette::Text, Theme::text);
    palette.setColor(QPalette::Button, Theme::selected);
    palette.setColor(QPalette::ButtonText, Theme::text);
    palette.setColor(QPalette::Highlight, Theme::mint);
    palette.setColor(QPalette::HighlightedText, Theme::onAccent);
    palette.setColor(QPalette::ToolTipBase, Theme::card);
    palette.setColor(QPalette::ToolTipText, Theme::text);
    palette.setColor(QPalette::PlaceholderText, Theme::muted);
    palette.setColor(QPalette::Link, Theme::mint);
    // Setting a colour without a group covers the disabled state too, so these three must follow
    // the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, Theme::muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::muted);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Theme::muted);
    QApplication::setPalette(palette);
    QApplication::setFont(Fonts::system(13));
    // Thin, quiet scroll bars on the dark background.
    qApp->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(242, 244, 248, 0.18); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::handle:horizontal { background: rgba(242, 244, 248, 0.18); border-radius: 3px; min-width: 32px; }"
        "QScrollBar::handle:hover { background: rgba(242, 244, 248, 0.32); }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
}

// The window has no parent and deletes itself on closing; callers must not delete it or keep the
// pointer beyond that.
QWidget* QuarelApp::openWindow() {
    auto* window = new RootView;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}
