#pragma once
// The desktop's own settings panels that the program sends the user to. Where this desktop has
// no counterpart of a panel, or no settings application is installed, nothing opens.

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
bool open(Pane pane);

} // namespace SystemSettings
