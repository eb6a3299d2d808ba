/*
 * Ties each conversation source to its stored name, its translated title and its application
 * identifiers. The names and titles come from one table through EnumTable, the identifiers from a
 * switch.
 */
#include "conversations/ConvSource.h"

#include "platform/EnumTable.h"
#include "i18n/Localizer.h"

namespace {

constexpr EnumTable::Named<ConvSource> rows[] = {
    {ConvSource::whatsapp, "whatsapp", "WhatsApp"},
    {ConvSource::telegram, "telegram", "Telegram"},
    {ConvSource::messages, "messages", "Messages (iMessage, SMS)"},
};
// Stops the build when the table fails EnumTable's order check, for instance after a source is
// added.
static_assert(EnumTable::inOrder(rows));

} // namespace

namespace ConvSources {

QString rawValue(ConvSource source) { return EnumTable::rawValue(rows, source); }
std::optional<ConvSource> fromRawValue(const QString& raw) { return EnumTable::fromRawValue(rows, raw); }

QString title(ConvSource source) { return Localizer::text(EnumTable::titleKey(rows, source)); }

QStringList bundleIDs(ConvSource source) {
    switch (source) {
    case ConvSource::whatsapp:
        return {QStringLiteral("net.whatsapp.WhatsApp"), QStringLiteral("desktop.WhatsApp")};
    case ConvSource::telegram:
        return {QStringLiteral("ru.keepcoder.Telegram"), QStringLiteral("org.telegram.desktop")};
    case ConvSource::messages:
        return {QStringLiteral("com.apple.MobileSMS")};
    }
    // Reached only by a value outside the enumerators, since each of the three returns above.
    return {};
}

} // namespace ConvSources
