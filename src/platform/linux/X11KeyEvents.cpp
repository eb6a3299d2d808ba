#include "platform/linux/X11KeyEvents.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

KeySym keysymOf(KeyEvents::Key key) {
    switch (key) {
    case KeyEvents::Key::A:
        return XK_a;
    case KeyEvents::Key::C:
        return XK_c;
    case KeyEvents::Key::V:
        return XK_v;
    }
    return NoSymbol;
}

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

X11KeyEvents::X11KeyEvents(Display* display) : display(display) {}

bool X11KeyEvents::trusted() {
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == True;
}

void X11KeyEvents::postShortcut(KeyEvents::Key key) {
    if (!trusted())
        return;
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(display, keysymOf(key));
    // A key the keyboard map lacks is skipped, as the Control key alone would do nothing useful.
    if (control == 0 || code == 0)
        return;
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
}

namespace KeyEvents {

bool trusted() {
    return backend().trusted();
}

void postShortcut(Key key) {
    if (backend().trusted())
        backend().postShortcut(key);
}

void setBackendForTesting(Backend* replacement) {
    testBackend = replacement;
}

} // namespace KeyEvents
