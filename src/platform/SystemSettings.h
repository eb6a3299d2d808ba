#pragma once
// The desktop's own settings: the panels that the program sends the user to, and the settings it
// follows. Where this desktop has no counterpart of a panel, or no settings application is
// installed, nothing opens.

namespace SystemSettings {

enum class Pane {
    accessibility,     // assistive technologies
    sharingExtensions, // the list of share-menu extensions
    fullDiskAccess,    // the privacy list of programs allowed to read every file
    photos,            // the privacy list of programs allowed to read the photo library
};

// True when this desktop has the panel and a settings application that shows it is installed;
// a button that would open the panel is shown only then.
bool available(Pane pane);

// Opens the panel; true when a settings application was started.
[[nodiscard]] bool open(Pane pane);

// True when the desktop's settings ask for reduced motion (animations turned off). A desktop
// without such a setting never asks for it. The first call opens the settings (GIO loads its
// settings back-end), which takes a few milliseconds: the window's start reads it off the main
// thread (see Motion). Safe to call from any thread.
bool reducedMotion();

} // namespace SystemSettings
