#include "conversations/ConvSource.h"

#include "shell/i18n/Localizer.h"

namespace ConvSources {

QString rawValue(ConvSource source) {
    switch (source) {
    case ConvSource::whatsapp:
        return QStringLiteral("whatsapp");
    case ConvSource::telegram:
        return QStringLiteral("telegram");
    case ConvSource::messages:
        return QStringLiteral("messages");
    }
    return {};
}

std::optional<ConvSource> fromRawValue(const QString& raw) {
    for (const ConvSource source : all)
        if (rawValue(source) == raw)
            return source;
    return std::nullopt;
}

QString title(ConvSource source) {
    switch (source) {
    case ConvSource::whatsapp:
        return Localizer::text("WhatsApp");
    case ConvSource::telegram:
        return Localizer::text("Telegram");
    case ConvSource::messages:
        return Localizer::text("Messages (iMessage, SMS)");
    }
    return {};
}

QStringList bundleIDs(ConvSource source) {
    switch (source) {
    case ConvSource::whatsapp:
        return {QStringLiteral("net.whatsapp.WhatsApp"), QStringLiteral("desktop.WhatsApp")};
    case ConvSource::telegram:
        return {QStringLiteral("ru.keepcoder.Telegram"), QStringLiteral("org.telegram.desktop")};
    case ConvSource::messages:
        return {QStringLiteral("com.apple.MobileSMS")};
    }
    return {};
}

} // namespace ConvSources
