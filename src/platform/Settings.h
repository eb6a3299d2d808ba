#pragma once
// The user defaults: one QSettings store (organisation and application "Ferrolin").
// Typed reads answer no value when the key is absent, the store cannot be read, or the
// stored value has another type, so callers always see "absent" for a bad value.

#include <QString>
#include <QVariant>

#include <optional>

namespace Settings {

std::optional<bool> boolValue(const QString& key);
std::optional<QString> stringValue(const QString& key);
std::optional<double> doubleValue(const QString& key);

void setBool(const QString& key, bool value);
void setString(const QString& key, const QString& value);
void setDouble(const QString& key, double value);
void remove(const QString& key);

} // namespace Settings
