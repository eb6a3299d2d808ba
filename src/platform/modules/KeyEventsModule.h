#pragma once
// What the key-event module ("keys", on X11's XTEST extension) gives the program. The display is
// the program's own X11 connection, borrowed for the call.

#include "platform/KeyEvents.h"
#include "platform/modules/ModuleInterface.h"

typedef struct _XDisplay Display;

// The XTEST side, built into the module.
namespace XTestKeys {

// True when `display`'s server offers XTEST.
bool trusted(Display* display);
// Posts Control down, the key down and up, Control up on `display`.
void postShortcut(Display* display, KeyEvents::Key key);

} // namespace XTestKeys

class KeyEventsModule {
public:
    virtual ~KeyEventsModule() = default;
    virtual bool trusted(Display* display) = 0;
    virtual void postShortcut(Display* display, KeyEvents::Key key) = 0;
};
Q_DECLARE_INTERFACE(KeyEventsModule, FERROLIN_MODULE_IID(KeyEventsModule))
