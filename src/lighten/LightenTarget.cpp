/*
 * Holds what differs between the target apps in one constexpr table, and words the light-copy
 * engine's errors. The functions in LightenTargets look up the target's row and return one of its
 * columns, passing titles and limits through Localizer because the table stores them as French
 * keys. Two answers do not come from the table alone: availability also asks Sharing, and fits()
 * compares a size with the row's ceiling. LightenError::errorDescription() picks a sentence by the
 * stored case and completes it with whichever detail that case carries.
 */
#include "lighten/LightenTarget.h"

#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "i18n/ReadFailureText.h"
#include "platform/EnumTable.h"
#include "platform/Sharing.h"

namespace {

struct TargetRow : EnumTable::Named<LightenTarget> {
    const char* limit;        // UTF-8 French key
    const char* videoPresets; // largest first, separated by spaces
    qint64 budgetMB;
    // Empty means no ceiling at all, which fits() reads as every size being accepted.
    std::optional<qint64> byteCeiling;
    int longestSide;
};

// The limit text, the starting budget and the ceiling are separate figures: WhatsApp shows 16 Mo,
// starts the page at 20 and accepts a copy of up to 15,000,000 bytes. Changing one does not move
// the others.
constexpr TargetRow rows[] = {
    {{LightenTarget::whatsapp, "whatsapp", "WhatsApp"}, "16 Mo max", "1280x720 960x540 640x480", 20,
     15'000'000, 1600},
    {{LightenTarget::telegram, "telegram", "Telegram"}, "2 Go max", "1920x1080 1280x720", 2000, std::nullopt,
     2560},
    {{LightenTarget::mail, "mail", "Mail"}, "20 Mo max", "960x540 640x480", 20, 18'000'000, 2000},
    {{LightenTarget::messages, "messages", "Messages"}, "100 Mo max", "1920x1080 1280x720 960x540", 100,
     95'000'000, 2560},
    {{LightenTarget::free, "free", "Autre (Snapchat…)"}, "au choix", "1280x720", 100, std::nullopt, 2048},
};
// A row added or moved must still pass this check, or the build stops.
static_assert(EnumTable::inOrder(rows));

const TargetRow& row(LightenTarget target) { return EnumTable::row(rows, target); }

} // namespace

namespace LightenTargets {

const QList<LightenTarget>& allCases() {
    // Built from the table on the first call and then kept, so the returned reference stays valid
    // and the order is that of the rows.
    static const QList<LightenTarget> cases = [] {
        QList<LightenTarget> all;
        for (const TargetRow& target : rows)
            all << target.value;
        return all;
    }();
    return cases;
}

QString rawValue(LightenTarget target) { return EnumTable::rawValue(rows, target); }
std::optional<LightenTarget> fromRawValue(const QString& raw) { return EnumTable::fromRawValue(rows, raw); }

bool available(LightenTarget target) {
    return target != LightenTarget::messages || Sharing::canComposeMessage();
}

QString unavailableReason(LightenTarget target) {
    return available(target) ? QString()
                             : Localizer::text("Messages n'est pas disponible sur cet ordinateur.");
}

QString title(LightenTarget target) { return Localizer::text(EnumTable::titleKey(rows, target)); }
QString limitText(LightenTarget target) { return Localizer::text(QString::fromUtf8(row(target).limit)); }

QStringList videoPresets(LightenTarget target) {
    // The presets must stay separated by exactly one space, since split() would turn a double
    // space into an empty preset.
    return QString::fromLatin1(row(target).videoPresets).split(u' ');
}

qint64 budgetMB(LightenTarget target) { return row(target).budgetMB; }
std::optional<qint64> byteCeiling(LightenTarget target) { return row(target).byteCeiling; }

bool fits(LightenTarget target, qint64 bytes) {
    const auto ceiling = byteCeiling(target);
    // The ceiling itself still fits: for WhatsApp 15,000,000 bytes pass and 15,000,001 do not.
    return !ceiling || bytes <= *ceiling;
}

int longestSide(LightenTarget target) { return row(target).longestSide; }

} // namespace LightenTargets

QString LightenError::errorDescription() const {
    switch (m_case) {
    case Case::unreadable:
        // The plain failure, or one without a reason text, gets the short sentence, so the user
        // never sees empty brackets.
        if (m_failure == ReadFailure::unreadable || ReadFailureText::reason(m_failure).isEmpty())
            return Localizer::text("Impossible de lire ce fichier.");
        return Localizer::text("Impossible de lire ce fichier (%@).", {ReadFailureText::reason(m_failure)});
    case Case::videoFailed:
        if (m_failure == ReadFailure::unreadable || ReadFailureText::reason(m_failure).isEmpty())
            return Localizer::text("Impossible d'alléger cette vidéo.");
        return Localizer::text("Impossible d'alléger cette vidéo (%@).",
                               {ReadFailureText::reason(m_failure)});
    case Case::fileSystem:
        // The system's own words, untranslated, inside a sentence that says what failed.
        return Localizer::text("Impossible de faire la copie allégée\u00a0: %@", {m_detail});
    case Case::missingPart:
        return MissingPart::sentence(m_part);
    }
    return {};
}
