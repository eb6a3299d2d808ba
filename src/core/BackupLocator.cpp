/*
 * Turns the entries of a backup folder into PhoneBackup records and sorts them newest first.
 * scan() goes through scanFolder(), which gives a failed listing to listingFailure() and otherwise
 * passes each visible name to read(). A name that read() cannot describe, such as a stray file, is
 * dropped without an error. An empty outcome therefore covers a missing folder as well as a folder
 * with no usable backup in it.
 */
#include "core/BackupLocator.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <variant>

namespace {

// The folder's visible entries in the order the file system gives them, or the system error.
std::variant<QStringList, int> listVisible(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr)
        return errno;
    QStringList names;
    for (;;) {
        // readdir() returns null both at the end of the folder and on an error, and leaves errno
        // alone at the end. Clearing it before each call is what tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        // This also drops the "." and ".." entries.
        if (entry->d_name[0] != '.')
            names.append(QFile::decodeName(entry->d_name));
    }
    // Kept before closedir(), which can change errno itself.
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0)
        return failure;
    return names;
}

// The top-level dictionary of a property-list file, or nothing.
std::optional<QVariantMap> readDictionary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QVariant> value = PropertyList::parse(file.readAll());
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

// A value of another type counts as missing, so the caller's fallback applies instead of a
// converted text.
std::optional<QString> stringOf(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// Only "Info.plist" is required: without a readable "Manifest.plist" the backup is still listed,
// with isEncrypted left false.
std::optional<PhoneBackup> read(const QString& folder) {
    const QDir dir(folder);
    const std::optional<QVariantMap> info = readDictionary(dir.filePath("Info.plist"));
    if (!info)
        return std::nullopt;
    const std::optional<QVariantMap> manifest = readDictionary(dir.filePath("Manifest.plist"));

    PhoneBackup backup;
    backup.id = QFileInfo(folder).fileName();
    backup.deviceName = stringOf(*info, "Device Name").value_or(QStringLiteral("iPhone"));
    backup.productType = stringOf(*info, "Product Type").value_or(QString());
    backup.iosVersion = stringOf(*info, "Product Version").value_or(QString());
    const QVariant date = info->value("Last Backup Date");
    if (date.typeId() == QMetaType::QDateTime)
        backup.lastBackup = date.toDateTime();
    if (manifest) {
        const QVariant encrypted = manifest->value("IsEncrypted");
        backup.isEncrypted = encrypted.typeId() == QMetaType::Bool && encrypted.toBool();
    }
    backup.url = folder;
    return backup;
}

} // namespace

namespace BackupLocator {

QString root() {
    return Paths::mobileSyncBackup();
}

BackupScan scan() {
    return scanFolder(root());
}

BackupScan scanFolder(const QString& folder) {
    const auto listing = listVisible(folder);
    if (const int* failure = std::get_if<int>(&listing))
        return listingFailure(*failure);

    std::vector<PhoneBackup> backups;
    for (const QString& name : std::get<QStringList>(listing)) {
        if (std::optional<PhoneBackup> backup = read(QDir(folder).filePath(name)))
            backups.push_back(std::move(*backup));
    }
    // BackupScan::found() must not be given an empty list.
    if (backups.empty())
        return BackupScan::empty();
    // Newest first; undated backups after every dated one; equal keys keep the listing order.
    std::stable_sort(backups.begin(), backups.end(), [](const PhoneBackup& a, const PhoneBackup& b) {
        // An undated `a` never goes first, so two undated backups compare as equal, which keeps
        // the strict ordering std::stable_sort needs. Dates of 3 May, none and 5 May come out as 5
        // May, 3 May, none.
        if (!a.lastBackup)
            return false;
        return !b.lastBackup || *a.lastBackup > *b.lastBackup;
    });
    return BackupScan::found(std::move(backups));
}

BackupScan listingFailure(int errorNumber) {
    if (errorNumber == EACCES || errorNumber == EPERM)
        return BackupScan::needsFullDiskAccess();
    return BackupScan::empty();
}

} // namespace BackupLocator
