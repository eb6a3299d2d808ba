/*
 * Judges a folder by its name's last extension alone, without reading the disk.
 */
#include "platform/PackageFolders.h"

#include <QSet>

namespace PackageFolders {

bool isPackageName(const QString& name) {
    static const QSet<QString> extensions = {
        "photoslibrary", "app",          "bundle",        "framework",
        "plugin",        "kext",         "rtfd",          "pages",
        "numbers",       "key",          "imovielibrary", "fcpbundle",
        "logicx",        "musiclibrary", "aplibrary",     "migratedphotolibrary"};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The set's entries are lower case, so "Old.v2.APP" is looked up as "app"; a name without a
    // dot never matches.
    return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}

} // namespace PackageFolders
