#include "lighten/LightenTarget.h"

#include "shell/i18n/Localizer.h"

namespace LightenTargets {

const QList<LightenTarget>& allCases() {
    static const QList<LightenTarget> cases = {LightenTarget::whatsapp, LightenTarget::telegram,
                                               LightenTarget::mail, LightenTarget::messages,
                                               LightenTarget::free};
    return cases;
}

QString rawValue(LightenTarget target) {
    switch (target) {
    case LightenTarget::whatsapp:
        return QStringLiteral("whatsapp");
    case LightenTarget::telegram:
        return QStringLiteral("telegram");
    case LightenTarget::mail:
        return QStringLiteral("mail");
    case LightenTarget::messages:
        return QStringLiteral("messages");
    case LightenTarget::free:
        return QStringLiteral("free");
    }
    return {};
}

std::optional<LightenTarget> fromRawValue(const QString& raw) {
    for (const LightenTarget target : allCases())
        if (rawValue(target) == raw)
            return target;
    return std::nullopt;
}

QString title(LightenTarget target) {
    switch (target) {
    case LightenTarget::whatsapp:
        return Localizer::text("WhatsApp");
    case LightenTarget::telegram:
        return Localizer::text("Telegram");
    case LightenTarget::mail:
        return Localizer::text("Mail");
    case LightenTarget::messages:
        return Localizer::text("Messages");
    case LightenTarget::free:
        return Localizer::text("Autre (Snapchat…)");
    }
    return {};
}

QString limitText(LightenTarget target) {
    switch (target) {
    case LightenTarget::whatsapp:
        return Localizer::text("16 Mo max");
    case LightenTarget::telegram:
        return Localizer::text("2 Go max");
    case LightenTarget::mail:
        return Localizer::text("20 Mo max");
    case LightenTarget::messages:
        return Localizer::text("100 Mo max");
    case LightenTarget::free:
        return Localizer::text("au choix");
    }
    return {};
}

QStringList videoPresets(LightenTarget target) {
    switch (target) {
    case LightenTarget::whatsapp:
        return {"1280x720", "960x540", "640x480"};
    case LightenTarget::telegram:
        return {"1920x1080", "1280x720"};
    case LightenTarget::mail:
        return {"960x540", "640x480"};
    case LightenTarget::messages:
        return {"1920x1080", "1280x720", "960x540"};
    case LightenTarget::free:
        return {"1280x720"};
    }
    return {};
}

qint64 budgetMB(LightenTarget target) {
    switch (target) {
    case LightenTarget::whatsapp:
        return 20;
    case LightenTarget::telegram:
        return 2000;
    case LightenTarget::mail:
        return 20;
    case LightenTarget::messages:
        return 100;
    case LightenTarget::free:
        return 100;
    }
    return 20;
}

std::optional<qint64> byteCeiling(LightenTarget target) {
    switch (target) {
    case LightenTarget::whatsapp:
        return 15'000'000;
    case LightenTarget::mail:
        return 18'000'000;
    case LightenTarget::messages:
        return 95'000'000;
    case LightenTarget::telegram:
    case LightenTarget::free:
        return std::nullopt;
    }
    return std::nullopt;
}

bool fits(LightenTarget target, qint64 bytes) {
    const auto ceiling = byteCeiling(target);
    return !ceiling || bytes <= *ceiling;
}

int longestSide(LightenTarget target) {
    switch (target) {
    case LightenTarget::whatsapp:
        return 1600;
    case LightenTarget::telegram:
        return 2560;
    case LightenTarget::mail:
        return 2000;
    case LightenTarget::messages:
        return 2560;
    case LightenTarget::free:
        return 2048;
    }
    return 1600;
}

} // namespace LightenTargets

QString LightenError::errorDescription() const {
    switch (m_case) {
    case Case::unreadable:
        return Localizer::text("Impossible de lire ce fichier.");
    case Case::videoFailed:
        return Localizer::text("Impossible d'alléger cette vidéo.");
    case Case::fileSystem:
        return m_detail;
    }
    return {};
}
