#pragma once
// One file held by the vault, as the encrypted index lists it, and its JSON form.

#include <QJsonObject>
#include <QString>

#include <optional>

struct VaultEntry {
    QString id;   // upper-case UUID; the encrypted file is "<id>.frv" in the vault folder
    QString name; // the source's file name when it was added
    qint64 size = 0;
    // When the entry was made, in seconds since 2001-01-01 00:00:00 UTC (the index's own
    // representation, kept as it is so that a save and a load give back the same instant).
    double added = 0;
    std::optional<QString> origin; // the folder the source came from

    bool operator==(const VaultEntry&) const = default;

    // Seconds between 1970-01-01 and 2001-01-01, UTC.
    static constexpr double referenceOffset = 978307200.0;
    // The current time in the index's representation.
    static double now();

    QJsonObject toJson() const;
    // Nothing when "id", "name", "size" or "added" is missing or of another type; a missing or
    // null "origin" reads as absent; other keys are ignored.
    static std::optional<VaultEntry> fromJson(const QJsonValue& value);
};
