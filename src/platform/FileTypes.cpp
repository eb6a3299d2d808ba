/*
 * Sorts file names into kinds by their last extension, without opening the files. The extension is
 * lower-cased and looked up in a fixed table; only one the table lacks goes on to Qt's MIME
 * database, whose answer is reduced to the same four kinds. Package names are matched against a
 * separate list and play no part in the kinds.
 */
#include "platform/FileTypes.h"

#include <QHash>
#include <QMimeDatabase>

#include <atomic>

namespace FileTypes {
namespace {

std::atomic_bool mimeDatabaseMissing{false};

// Built on the first call and never changed afterwards, so threads may read it together without a
// lock.
const QHash<QString, Kind>& knownExtensions() {
    static const QHash<QString, Kind> known = [] {
        QHash<QString, Kind> table;
        for (const char* extension : {"jpg", "jpeg", "jpe", "jfif", "png", "gif", "bmp", "tif", "tiff", "webp",
                                      "heic", "heif", "hif", "avif", "dng", "jxl"})
            table.insert(QString::fromLatin1(extension), Kind::image);
        for (const char* extension : {"mov", "mp4", "m4v", "3gp", "3g2", "avi", "mkv", "webm", "mts", "m2ts",
                                      "mpg", "mpeg", "wmv"})
            table.insert(QString::fromLatin1(extension), Kind::movie);
        table.insert(QStringLiteral("pdf"), Kind::pdf);
        return table;
    }();
    return known;
}

Kind kindFromMimeDatabase(const QString& extension) {
    if (mimeDatabaseMissing.load())
        return Kind::other;
    const QMimeDatabase database;
    // The made-up name only carries the extension: MatchExtension looks at the name alone, so no
    // such file need exist. An unknown extension gives the default type, which the next test turns
    // into other.
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return Kind::other;
    if (type.inherits(QStringLiteral("application/pdf")))
        return Kind::pdf;
    // A type passes by its own name or by that of a type it descends from.
    const auto isA = [&type](const QString& prefix) {
        if (type.name().startsWith(prefix))
            return true;
        const QStringList ancestors = type.allAncestors();
        return std::any_of(ancestors.cbegin(), ancestors.cend(),
                           [&prefix](const QString& parent) { return parent.startsWith(prefix); });
    };
    if (isA(QStringLiteral("image/")))
        return Kind::image;
    if (isA(QStringLiteral("video/")))
        return Kind::movie;
    return Kind::other;
}

} // namespace

Kind kindOfExtension(const QString& extension) {
    if (extension.isEmpty())
        return Kind::other;
    const QString lower = extension.toLower();
    const auto found = knownExtensions().constFind(lower);
    return found != knownExtensions().constEnd() ? *found : kindFromMimeDatabase(lower);
}

Kind kind(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".png" has its dot at 0 and is other, while "a.tar.gz" gives "gz". "photo." passes with an
    // empty extension, which kindOfExtension() turns into other.
    if (dot <= 0) // no extension, or a name that only starts with a dot
        return Kind::other;
    return kindOfExtension(name.mid(dot + 1));
}

const QStringList& packageExtensions() {
    static const QStringList extensions = {
        "photoslibrary", "app",          "bundle",        "framework",
        "plugin",        "kext",         "rtfd",          "pages",
        "numbers",       "key",          "imovielibrary", "fcpbundle",
        "logicx",        "musiclibrary", "aplibrary",     "migratedphotolibrary"};
    return extensions;
}

bool isPackage(const QFileInfo& info) {
    return info.isDir() && isPackageName(info.fileName());
}

bool isPackageName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot counts here, unlike in kind(): ".app" is a package name.
    return dot >= 0 && packageExtensions().contains(name.mid(dot + 1).toLower());
}

void setMimeDatabaseMissingForTesting(bool missing) {
    mimeDatabaseMissing.store(missing);
}

} // namespace FileTypes
