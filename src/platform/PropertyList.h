#pragma once
// Property lists (XML and binary) as Qt values, for the phone backups' "Info.plist" and
// "Manifest.plist". A dictionary becomes a QVariantMap, an array a QVariantList, a string a
// QString, a date a QDateTime in UTC, a boolean a bool, an integer a qint64, a real a double and
// data a QByteArray. Archived file records are read by the backup module's own hardened reader.

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace PropertyList {

// Parses either encoding; nothing when the bytes are neither.
std::optional<QVariant> parse(const QByteArray& data);

// Writes a value built of the types above; empty when it holds anything else.
QByteArray toXml(const QVariant& value);
QByteArray toBinary(const QVariant& value);

} // namespace PropertyList
