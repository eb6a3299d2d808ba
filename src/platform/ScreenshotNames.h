#pragma once
// The names the desktop's screenshot tool (GNOME Shell's) gives its folders and captures in the
// program's languages, taken from the tool's own translations (scripts/screenshot-names.sh): a
// capture is called after `shotName`, a recording after `castName` with its container's
// extension, saved in <Pictures>/<shotsFolder> and <Videos>/<castsFolder>.

#include <QStringView>

#include <span>

namespace ScreenshotNames {

struct Language {
    QStringView code; // the catalogue's language ("pt_BR", "sr@latin")
    QStringView shotsFolder;
    QStringView castsFolder;
    // "Screenshot from %s": %s is the date and time ("2024-03-01 10-15-00"); a capture that
    // would take a name already there gets "-1", "-2", ... before its ".png".
    QStringView shotName;
    // "Screencast from %d %t": %d is the date and %t the time as the session's locale writes
    // them ("03-01-2024 10:16:00 AM", its slashes turned into dashes).
    QStringView castName;
};

std::span<const Language> all();

} // namespace ScreenshotNames
