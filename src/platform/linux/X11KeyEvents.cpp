// The key-event module: synthetic key presses through X11's XTEST extension.

#include "platform/modules/KeyEventsModule.h"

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

} // namespace

namespace XTestKeys {

bool trusted(Display* display) {
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == True;
}

void postShortcut(Display* display, KeyEvents::Key key) {
    if (!trusted(display))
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

} // namespace XTestKeys
