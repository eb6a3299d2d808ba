#pragma once
// Whether animations should keep still: the desktop's reduced-motion setting, which a test can
// replace. Reading it the first time loads the desktop's settings library, so the window's start
// asks for it off the main thread once its first frame is painted, and an animation that starts
// with the window waits for that answer (it starts at rest, so the wait does not show).

#include <QObject>

#include <functional>
#include <optional>

namespace Motion {

// True when animations are turned off in the desktop's settings. Read at each call; the first
// read on the main thread blocks while the settings library loads.
bool reduced();

// Calls `then` with the answer on the main thread while `context` lives: at once when the setting
// has been read already, else once the read in the background has answered.
void whenKnown(QObject* context, std::function<void(bool reduced)> then);

// Reads the setting in the background for the callers of whenKnown (once; nothing when read
// already). The application calls it after its first frame; without that, the first waiting
// caller has it read a second later.
void readInBackground();

// Replaces the desktop's answer while set; for tests.
void setReducedForTesting(std::optional<bool> reduced);

} // namespace Motion
