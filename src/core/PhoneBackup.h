#pragma once
// One phone backup found in the backup folder, described from its "Info.plist" and
// "Manifest.plist". Only BackupLocator makes them; identity (for lists, selection and kept
// passwords) is `id`, the backup folder's name.

#include <QDateTime>
#include <QString>

#include <optional>

struct PhoneBackup {
    QString id;                          // the backup folder's name
    QString deviceName;                  // "Device Name", "iPhone" when missing
    QString productType;                 // "Product Type", empty when missing
    QString iosVersion;                  // "Product Version", empty when missing
    std::optional<QDateTime> lastBackup; // "Last Backup Date" when it is a date
    bool isEncrypted = false;            // "IsEncrypted" of "Manifest.plist"
    QString url;                         // the backup folder's path, as the listing gave it

    bool operator==(const PhoneBackup&) const = default;
};
