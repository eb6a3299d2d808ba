/*
 * Keeps the last picked folder as a path in the settings: remember() reduces a choice to its
 * folder, and start() turns the stored path back into a URL.
 */
#include "shell/shared/PickFolder.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString key = QStringLiteral("lastPickedFolder");

} // namespace

namespace PickFolder {

QUrl start() {
    if (const auto remembered = Settings::stringValue(key)) {
        // Any item counts, whatever its kind; a link that leads nowhere does not.
        if (!remembered->isEmpty() && QFileInfo::exists(*remembered))
            return FileNames::urlOf(*remembered);
    }
    return FileNames::urlOf(Paths::pictures());
}

void remember(const QList<QUrl>& chosen) {
    if (chosen.isEmpty())
        return;
    // Cleaning drops a trailing slash; a bare "." is refused because it depends on the working
    // directory.
    const QString path = QDir::cleanPath(FileNames::pathOf(chosen.first()));
    if (path.isEmpty() || path == u".")
        return;
    const QFileInfo item(path);
    Settings::setString(key, item.isDir() ? path : item.path());
}

} // namespace PickFolder
