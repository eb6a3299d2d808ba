#include "shell/FerrolinApp.h"

#include "shell/EarlyStart.h"
#include "shell/QtTranslations.h"
#include "shell/RootView.h"
#include "shell/UpdateChecker.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/Motion.h"
#include "shell/look/Theme.h"

#include <QEvent>
#include <QList>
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
// How long after it the desktop's reduced-motion setting is read in the background (its library
// loads meanwhile); the animations that start with the window wait for it, at rest.
constexpr int motionReadDelayMs = 250;

// Starts the reading of the motion setting and the update check a while after the first window
// has painted its first frame.
class AfterFirstFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(motionReadDelayMs, qApp, &Motion::readInBackground);
            QTimer::singleShot(updateCheckDelayMs, qApp, [] { UpdateChecker::startIfNeeded(); });
            deleteLater();
        }
        return false;
    }
};

bool updateCheckPlanned = false;

} // namespace

FerrolinApp::FerrolinApp(int& argc, char** argv) : QApplication(EarlyStart::beforeApplication(argc), argv) {
    EarlyStart::afterApplication();
    setUpLook();
    UpdateChecker::languageCode = [] { return AppLanguages::rawValue(Localizer::resolved()); };
}

FerrolinApp::~FerrolinApp() {
    EarlyStart::finish();
}

void FerrolinApp::setUpLook() {
    QCoreApplication::setOrganizationName("Ferrolin");
    QCoreApplication::setApplicationName("Ferrolin");
    QCoreApplication::setApplicationVersion(FERROLIN_VERSION);

    // Always dark, whatever the desktop's appearance.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // The roles that take each colour of the theme.
    const struct {
        QColor color;
        QList<QPalette::ColorRole> roles;
    } colors[] = {
        {Theme::background, {QPalette::Window}},
        {Theme::text, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}},
        {Theme::card, {QPalette::Base, QPalette::ToolTipBase}},
        {Theme::selected, {QPalette::AlternateBase, QPalette::Button}},
        {Theme::mint, {QPalette::Highlight, QPalette::Link}},
        {Theme::onAccent, {QPalette::HighlightedText}},
        {Theme::muted, {QPalette::PlaceholderText}},
    };
    QPalette palette;
    for (const auto& [color, roles] : colors)
        for (const QPalette::ColorRole role : roles)
            palette.setColor(role, color);
    // Disabled texts are muted.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, Theme::muted);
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
