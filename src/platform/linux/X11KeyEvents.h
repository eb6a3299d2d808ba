#pragma once
// Synthetic key presses on an X11 display through the XTEST extension, which the key-event
// module provides: the module is loaded by the first question about a display.

#include "platform/KeyEvents.h"

typedef struct _XDisplay Display;

class X11KeyEvents : public KeyEvents::Backend {
public:
    // `display` is borrowed; null means no display (never trusted, and no module loaded).
    explicit X11KeyEvents(Display* display);

    bool trusted() override;
    void postShortcut(KeyEvents::Key key) override;
    std::expected<void, Unavailable> available() override;

private:
    Display* m_display;
};
