#pragma once
// Synthetic key presses sent to the application in front, and whether this session allows them.
// The shortcuts are the Control ones of this desktop (where the Mac uses Command).

#include "platform/Unavailable.h"

#include <expected>

namespace KeyEvents {

enum class Key { A, C, V };

// True when synthetic keys can be posted here: an X11 session whose server offers XTEST.
// Wayland and the offscreen platform answer false.
bool trusted();

// Whether the key-press part is here where this session would use it: an X11 session's keys go
// through the key module, whose absence makes trusted() false for another reason than the
// desktop's, which the page says. Without X11 nothing is missing.
std::expected<void, Unavailable> available();

// Posts Control down, the key down and up, Control up, with no pause; nothing when not trusted.
void postShortcut(Key key);

// What posts the keys. Tests put their own backend here; the program never.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool trusted() = 0;
    virtual void postShortcut(Key key) = 0;
    virtual std::expected<void, Unavailable> available() { return {}; }
};

// Replaces the system's backend while set; nullptr restores it. For tests.
void setBackendForTesting(Backend* backend);

} // namespace KeyEvents
