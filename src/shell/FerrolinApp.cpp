#include "shell/FerrolinApp.h"

#include "i18n/Localizer.h"
#include "shell/EarlyStart.h"
#include "shell/QtTranslations.h"
#include "shell/RootView.h"
#include "shell/UpdateChecker.h"
#include "shell/look/FocusRing.h"
#include "shell/look/Fonts.h"
#include "shell/look/LookStyle.h"
#include "shell/look/Motion.h"
#include "shell/look/Theme.h"

#include <QEvent>
#include <QList>
#include <QPalette>
#include <QTimer>

#include <utility>

#ifndef FERROLIN_VERSION
#define FERROLIN_VERSION "0.0.0"
#endif
#ifndef FERROLIN_APP_ID
#define FERROLIN_APP_ID ""
#endif

namespace {

// How long after the first window's first frame the update check starts: its network client, TLS
// backend and name lookup then stay clear of the first page's own work and the user's first
// clicks.
constexpr int updateCheckDelayMs = 3000;
// How long after it the desktop's reduced-motion setting is read in the background (its library
// loads meanwhile); the animations that start with the window wait for it, at rest.
constexpr int motionReadDelayMs = 250;

// The work waiting for the first window's first frame, and whether that frame is painted.
QList<std::function<void()>>& waitingForFirstFrame() {
    static QList<std::function<void()>> work;
    return work;
}
bool firstFramePainted = false;

// Once the first window has painted its first frame: the work waiting for it (queued, so that
// the frame is on the screen first), and a while later the reading of the motion setting and the
// update check.
class AfterFirstFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] {
                firstFramePainted = true;
                for (const std::function<void()>& work : std::exchange(waitingForFirstFrame(), {}))
                    work();
            });
            QTimer::singleShot(motionReadDelayMs, qApp, &Motion::readInBackground);
            QTimer::singleShot(updateCheckDelayMs, qApp, [] { UpdateChecker::startIfNeeded(); });
            deleteLater();
        }
        return false;
    }
};

bool updateCheckPlanned = false;

} // namespace

FerrolinApp::FerrolinApp(int& argc, char** argv) : QApplication(argc, argv) {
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
    // The windows carry the name of the installed desktop entry, by which the desktop matches them
    // to it (its name and icon in the dock and the window switcher).
    QGuiApplication::setDesktopFileName(QStringLiteral(FERROLIN_APP_ID));

    // Always dark, whatever the desktop's appearance.
    QApplication::setStyle(new LookStyle);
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
}

QWidget* FerrolinApp::openWindow() {
    auto* window = new RootView;
    window->setAttribute(Qt::WA_DeleteOnClose);
    const bool first = !std::exchange(updateCheckPlanned, true);
    if (first)
        window->installEventFilter(new AfterFirstFrame(window));
    window->show();
    if (first)
        EarlyStart::afterShow(window);
    return window;
}

void FerrolinApp::afterFirstFrame(std::function<void()> work) {
    if (firstFramePainted)
        work();
    else
        waitingForFirstFrame().append(std::move(work));
}
