#include "shell/FerrolinApp.h"

#include "shell/QtTranslations.h"
#include "shell/RootView.h"
#include "shell/UpdateChecker.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/Theme.h"

#include <QEvent>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>

#include <utility>

#ifndef FERROLIN_VERSION
#define FERROLIN_VERSION "0.0.0"
#endif

namespace {

// How long after the first window's first frame the update check starts: its network client, TLS
// backend and name lookup then stay clear of the first page's own work and the user's first
// clicks.
constexpr int updateCheckDelayMs = 3000;

// Starts the update check a while after the first window has painted its first frame.
class AfterFirstFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(updateCheckDelayMs, qApp, [] { UpdateChecker::startIfNeeded(); });
            deleteLater();
        }
        return false;
    }
};

bool updateCheckPlanned = false;

} // namespace

FerrolinApp::FerrolinApp(int& argc, char** argv) : QApplication(argc, argv) {
    setUpLook();
    UpdateChecker::languageCode = [] { return AppLanguages::rawValue(Localizer::resolved()); };
}

void FerrolinApp::setUpLook() {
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
    palette.setColor(QPalette::Disabled, QPalette::Text, Theme::muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::muted);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Theme::muted);
    QApplication::setPalette(palette);
    QApplication::setFont(Fonts::system(13));
    FocusRing::install();
    QtTranslations::follow();
    // Thin, quiet scroll bars on the dark background.
    qApp->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(242, 244, 248, 0.18); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::handle:horizontal { background: rgba(242, 244, 248, 0.18); border-radius: 3px; min-width: 32px; }"
        "QScrollBar::handle:hover { background: rgba(242, 244, 248, 0.32); }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        // Check boxes: an outline in the secondary text colour, which stands out on the page
        // and on cards alike; ticked, a mint box; with keyboard focus, a mint outline.
        "QCheckBox { spacing: 8px; }"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1.5px solid #A3ABBD;"
        " border-radius: 4px; background: #0B0D14; }"
        "QCheckBox::indicator:checked { background: #5CF2C4; border-color: #5CF2C4;"
        " image: url(:/icons/check.svg); }"
        "QCheckBox::indicator:focus { border: 2px solid #5CF2C4; }"
        "QCheckBox::indicator:checked:focus { border: 2px solid #F2F4F8; }"
        "QCheckBox::indicator:disabled { border-color: #4A5163; }"));
}

QWidget* FerrolinApp::openWindow() {
    auto* window = new RootView;
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!std::exchange(updateCheckPlanned, true))
        window->installEventFilter(new AfterFirstFrame(window));
    window->show();
    return window;
}
