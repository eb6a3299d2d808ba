#include "shell/EarlyStart.h"

#include "platform/BulkMemory.h"
#include "shell/HomeView.h"
#include "shell/LanguageMenu.h"
#include "shell/RootView.h"
#include "shell/ShellLog.h"
#include "shell/SidebarView.h"
#include "shell/look/Fonts.h"
#include "shell/look/WindowEdge.h"

#include <QBackingStore>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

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

void afterApplication() {
    const qreal ratio = qApp->devicePixelRatio();
    firstHelper() = std::jthread([ratio] {
        // The language menu's globe first: the first page makes that menu before its other
        // icons and before it measures much text (the SVG reader sets itself up on it).
        LanguageMenu::prepareIcon(ratio);
        QFontDatabase::families();
        // Each face's metrics need its fallback fonts for the interface's scripts, which Qt
        // works out once per family and keeps for every thread.
        QFontMetricsF(Fonts::rounded(15)).height();
        QFontMetricsF(Fonts::system(13)).height();
        // The rest of the first window's icons: the sidebar and the home page once the welcome
        // page was seen.
        if (RootView::welcomeSeen()) {
            SidebarView::prepareIcons(Page::home, ratio);
            HomeView::prepareIcons(ratio);
        }
        WindowEdge::prepare(ratio);
    });
}

void afterShow(QWidget* window) {
    // On X11 (and the offscreen display of tests) the back buffer is a picture in this
    // program's memory, made whole by the resize; another display may make its buffers only
    // as it paints.
    const QString display = QGuiApplication::platformName();
    QBackingStore* store = window->backingStore();
    if ((display != QLatin1String("xcb") && display != QLatin1String("offscreen")) || !store)
        return;
    store->resize(window->size()); // what the first paint would do, done while the window maps
    const auto* picture = dynamic_cast<const QImage*>(store->paintDevice());
    if (!picture || picture->isNull())
        return;
    // The helper only hands the address to the system, which is safe while the main thread
    // paints there, and even should the buffer be remade meanwhile.
    secondHelper() = std::jthread([data = picture->constBits(), bytes = std::size_t(picture->sizeInBytes())] {
        if (!BulkMemory::backNow(data, bytes))
            qCDebug(lcShell) << "The window's back buffer could not be backed ahead; its pages come at first paint";
    });
}

void finish() {
    for (std::jthread* helper : {&firstHelper(), &secondHelper()})
        if (helper->joinable())
            helper->join();
}

} // namespace EarlyStart
