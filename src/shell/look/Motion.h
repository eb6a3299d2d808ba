#pragma once
// Whether animations should keep still: the desktop's reduced-motion setting, cheap enough to
// read whenever an animation is about to start, which a test can replace.

#include <optional>

namespace Motion {

// True when animations are turned off in the desktop's settings.
bool reduced();

// Replaces the desktop's answer while set; for tests.
void setReducedForTesting(std::optional<bool> reduced);

} // namespace Motion
