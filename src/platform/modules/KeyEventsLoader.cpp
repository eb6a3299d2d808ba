// The program's side of the synthetic key presses: the application's own X11 display, and the
// calls into the key-event module, loaded the first time a display is asked about. Without a
// display (Wayland, offscreen) the module is never loaded; without the module nothing is trusted,
// and available() says the part is missing.

#include "platform/modules/KeyEventsModule.h"

#include "platform/linux/X11KeyEvents.h"

#include <QGuiApplication>

namespace {

const ModuleLoader::Module<KeyEventsModule> keys(QStringLiteral("keys"), Unavailable::Part::keyPresses);

// The application's own display when it runs on X11 (xcb); none on Wayland or offscreen. An X11
// connection inside a Wayland session (XWayland) does not count: keys posted there reach only the
// other X11 programs, not the chat application in front.
Display* applicationDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland")
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

KeyEvents::Backend* testBackend = nullptr;

KeyEvents::Backend& backend() {
    if (testBackend)
        return *testBackend;
    static X11KeyEvents system(applicationDisplay());
    return system;
}

} // namespace

X11KeyEvents::X11KeyEvents(Display* display) : m_display(display) {}

bool X11KeyEvents::trusted() {
    return m_display && keys.call(&KeyEventsModule::trusted, false, m_display);
}

void X11KeyEvents::postShortcut(KeyEvents::Key key) {
    if (m_display)
        keys.call(
            &KeyEventsModule::postShortcut, [](const Unavailable&) {}, m_display, key);
}

std::expected<void, Unavailable> X11KeyEvents::available() {
    if (!m_display)
        return {};
    return keys.available();
}

namespace KeyEvents {

bool trusted() {
    return backend().trusted();
}

std::expected<void, Unavailable> available() {
    return backend().available();
}

void postShortcut(Key key) {
    if (backend().trusted())
        backend().postShortcut(key);
}

void setBackendForTesting(Backend* replacement) {
    testBackend = replacement;
}

} // namespace KeyEvents
