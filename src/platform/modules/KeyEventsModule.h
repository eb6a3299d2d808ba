#pragma once
// The table of functions the key-event module ("keys", on X11's XTEST extension) hands to the
// program. The display is the program's own X11 connection, borrowed for the call.

#include "platform/KeyEvents.h"
#include "platform/ModuleLoader.h"

typedef struct _XDisplay Display;

namespace XTestKeys {

// True when `display`'s server offers XTEST.
bool trusted(Display* display);
// Posts Control down, the key down and up, Control up on `display`.
void postShortcut(Display* display, KeyEvents::Key key);

} // namespace XTestKeys

struct KeyEventsModule : ModuleTable {
    bool (*trusted)(Display*);
    void (*postShortcut)(Display*, KeyEvents::Key);
};
