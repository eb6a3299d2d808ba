/*
 * Converts a vault entry to a JSON object and back; reading checks the types and values of the
 * fields first, so a caller gets a complete entry or nothing.
 */
#include "vault/VaultEntry.h"

#include <QDateTime>
#include <QJsonValue>

#include <cmath>

double VaultEntry::now() {
    // Milliseconds become fractional seconds before the shift: 978307201500 ms gives 1.5.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceOffset;
}

QJsonObject VaultEntry::toJson() const {
    QJsonObject object{{"id", id}, {"name", name}, {"size", size}, {"added", added}};
    // Without an origin the key is left out, which fromJson reads back as undefined.
    if (origin)
        object.insert("origin", *origin);
    return object;
}

std::optional<VaultEntry> VaultEntry::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value("id");
    const QJsonValue name = object.value("name");
    const QJsonValue size = object.value("size");
    const QJsonValue added = object.value("added");
    const QJsonValue origin = object.value("origin");
    if (!id.isString() || !name.isString() || !size.isDouble() || !added.isDouble())
        return std::nullopt;
    // The size must be a whole number that a 64-bit integer holds.
    const qint64 wholeSize = size.toInteger(-1);
    // A size of 1.5 makes toInteger return the default -1, which differs from 1.5, so the entry is
    // refused.
    if (double(wholeSize) != size.toDouble() || !std::isfinite(added.toDouble()))
        return std::nullopt;
    VaultEntry entry;
    entry.id = id.toString();
    entry.name = name.toString();
    entry.size = wholeSize;
    entry.added = added.toDouble();
    if (origin.isString())
        entry.origin = origin.toString();
    else if (!origin.isUndefined() && !origin.isNull())
        return std::nullopt;
    return entry;
}
