#pragma once
// The names the desktop's screenshot tool (GNOME Shell's) gives its folders and captures in the
// program's languages, taken from the tool's own translations (scripts/screenshot-names.sh): a
// capture is called "<shotStart><date and time>.png", a recording "<castStart><date> <time>.webm",
// saved in <Pictures>/<shotsFolder> and <Videos>/<castsFolder>.

#include <QStringView>

#include <span>

namespace ScreenshotNames {

struct Language {
    QStringView code; // the catalogue's language ("pt_BR", "sr@latin")
    QStringView shotsFolder;
    QStringView castsFolder;
    QStringView shotStart;
    QStringView castStart;
};

std::span<const Language> all();

} // namespace ScreenshotNames
