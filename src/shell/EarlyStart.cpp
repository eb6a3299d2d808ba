#include "shell/EarlyStart.h"

#include "platform/FontConfig.h"
#include "shell/HomeView.h"
#include "shell/LanguageMenu.h"
#include "shell/RootView.h"
#include "shell/SidebarView.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/WindowEdge.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <clocale>
#include <thread>

namespace {

// Joining threads: should the program end without finish(), a helper still at work is waited
// for rather than abandoned.
std::jthread& firstHelper() {
    static std::jthread thread;
    return thread;
}

std::jthread& secondHelper() {
    static std::jthread thread;
    return thread;
}

} // namespace

namespace EarlyStart {

int& beforeApplication(int& argc) {
    // The application object sets the C locale from the environment as it starts; set it before
    // the helper reads anything that depends on it (the font configuration's numbers), so that
    // the object only sets it again to the same.
    std::setlocale(LC_ALL, "");
    firstHelper() = std::jthread([] {
        Localizer::resolved(); // the stored choice, else the desktop's languages
        FontConfig::load();
    });
    return argc;
}

void afterApplication() {
    const qreal ratio = qApp->devicePixelRatio();
    secondHelper() = std::jthread([ratio] {
        QFontDatabase::families();
        // Each face's metrics need its fallback fonts for the interface's scripts, which Qt
        // works out once per family and keeps for every thread.
        QFontMetricsF(Fonts::rounded(15)).height();
        QFontMetricsF(Fonts::system(13)).height();
        // The first window's icons (the SVG reader sets itself up on the first of them): the
        // welcome page's language menu, or the sidebar and the home page once it was seen.
        LanguageMenu::prepareIcon(ratio);
        if (RootView::welcomeSeen()) {
            SidebarView::prepareIcons(Page::home, ratio);
            HomeView::prepareIcons(ratio);
        }
        WindowEdge::prepare(ratio);
    });
}

void finish() {
    for (std::jthread* helper : {&firstHelper(), &secondHelper()})
        if (helper->joinable())
            helper->join();
}

} // namespace EarlyStart
