/*
 * Typed reads and writes over one QSettings store. Readers fetch a QVariant through raw, which
 * gives nothing for a missing key or a store in error, then accept only the types they know;
 * setters go through write. No state is kept between calls except in the store itself.
 */
#include "platform/Settings.h"

#include <QSettings>

namespace {

// Each call opens the store afresh: QSettings is cheap and this keeps threads apart.
std::optional<QVariant> raw(const QString& key) {
    QSettings settings("Ferrolin", "Ferrolin");
    if (settings.status() != QSettings::NoError || !settings.contains(key))
        return std::nullopt;
    return settings.value(key);
}

void write(const QString& key, const QVariant& value) {
    QSettings settings("Ferrolin", "Ferrolin");
    settings.setValue(key, value);
}

} // namespace

namespace Settings {

std::optional<bool> boolValue(const QString& key) {
    const auto value = raw(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    // The native text format keeps booleans as the words "true" and "false".
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString();
        // The match is exact and case-sensitive, so "True" or "1" gives no value.
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> stringValue(const QString& key) {
    const auto value = raw(key);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<double> doubleValue(const QString& key) {
    const auto value = raw(key);
    if (!value)
        return std::nullopt;
    // The type is checked first because QVariant would also convert a boolean, turning true into
    // 1.0.
    switch (value->typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value->toDouble();
    case QMetaType::QString: {
        bool ok = false;
        // Parsed in the C locale whatever the user's: "1.5" gives 1.5, while "1,5" or an empty
        // text clears ok and gives no value.
        const double number = value->toString().toDouble(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void setBool(const QString& key, bool value) { write(key, value); }
void setString(const QString& key, const QString& value) { write(key, value); }
void setDouble(const QString& key, double value) { write(key, value); }

void remove(const QString& key) {
    QSettings settings("Ferrolin", "Ferrolin");
    // QSettings also drops the keys below this one: removing "a" removes "a/b", and an empty key
    // removes everything.
    settings.remove(key);
}

} // namespace Settings
