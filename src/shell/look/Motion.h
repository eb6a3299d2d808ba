#pragma once
// Whether the desktop asks for reduced motion. On Linux desktops that setting is GNOME's
// "enable-animations" key of "org.gnome.desktop.interface" (GTK and most desktops follow it),
// read through GSettings: a look-up in the local settings database, no process and no bus
// call, so it is cheap enough to read whenever an animation is about to start. A desktop
// without that schema never asks for reduced motion.

#include <optional>

namespace Motion {

// True when animations are turned off in the desktop's settings.
bool reduced();

// Replaces the desktop's answer while set; for tests.
void setReducedForTesting(std::optional<bool> reduced);

} // namespace Motion
