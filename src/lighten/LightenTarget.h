#pragma once
// The apps a light copy is made for, with everything that varies by app: the name and limit
// shown on the page, the video export presets tried, the budget the page starts from, the byte
// ceiling a finished copy must meet and the longest side of a photo. Also the light-copy
// engine's own errors with their texts.

#include "platform/ReadFailure.h"
#include "platform/Unavailable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class LightenTarget { whatsapp, telegram, mail, messages, free };

namespace LightenTargets {

// Every target, in the order the page lists them.
const QList<LightenTarget>& allCases();

QString rawValue(LightenTarget target);
// Exactly one of the raw values ("whatsapp", ...); no value for any other text.
std::optional<LightenTarget> fromRawValue(const QString& raw);

// Whether this desktop can hand the copies to the target's app; when not, the reason to show.
bool available(LightenTarget target);
QString unavailableReason(LightenTarget target);
// The name shown for the target, translated.
QString title(LightenTarget target);
// The short limit text shown beside it ("16 Mo max"), translated.
QString limitText(LightenTarget target);
// The export presets tried for a video, largest first ("1280x720", ...).
QStringList videoPresets(LightenTarget target);
// The budget in megabytes (of 1,000,000 bytes) that choosing the target sets on the page.
qint64 budgetMB(LightenTarget target);
// The largest size in bytes accepted as a finished copy; no value when any size is accepted.
std::optional<qint64> byteCeiling(LightenTarget target);
// True when `bytes` is small enough for the target.
bool fits(LightenTarget target, qint64 bytes);
// The longest side in pixels of a photo's light copy.
int longestSide(LightenTarget target);

} // namespace LightenTargets

// A failure of the light-copy engine, with its ready-to-show text. File-system failures carry
// the system's own description; a missing part of the program names the part.
class LightenError {
public:
    enum class Case { unreadable, videoFailed, fileSystem, missingPart };

    static LightenError unreadable(ReadFailure failure = ReadFailure::unreadable) {
        return LightenError(Case::unreadable, {}, {}, failure);
    }
    static LightenError videoFailed(ReadFailure failure = ReadFailure::unreadable) {
        return LightenError(Case::videoFailed, {}, {}, failure);
    }
    static LightenError fileSystem(const QString& description) {
        return LightenError(Case::fileSystem, description);
    }

    static LightenError missingPart(const Unavailable& missing) {
        return LightenError(Case::missingPart, {}, missing.part);
    }

    Case kind() const { return m_case; }
    QString errorDescription() const;

private:
    LightenError(Case kind, QString detail, Unavailable::Part part = {},
                 ReadFailure failure = ReadFailure::unreadable)
        : m_case(kind), m_detail(std::move(detail)), m_part(part), m_failure(failure) {}
    Case m_case;
    QString m_detail;
    Unavailable::Part m_part;
    ReadFailure m_failure; // why a file was not read
};
