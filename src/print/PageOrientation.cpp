#include "print/PageOrientation.h"

#include "shell/i18n/Localizer.h"

namespace {

struct OrientationRow {
    PageOrientation orientation;
    const char* raw;
    const char* title;
};

constexpr OrientationRow rows[] = {
    {PageOrientation::automatic, "auto", "Automatique"},
    {PageOrientation::portrait, "portrait", "Vertical"},
    {PageOrientation::landscape, "landscape", "Horizontal"},
};

const OrientationRow& row(PageOrientation orientation) { return rows[static_cast<int>(orientation)]; }

} // namespace

namespace PageOrientations {

QString rawValue(PageOrientation orientation) { return QString::fromLatin1(row(orientation).raw); }

std::optional<PageOrientation> fromRawValue(const QString& raw) {
    for (const auto& r : rows)
        if (raw == QLatin1String(r.raw))
            return r.orientation;
    return std::nullopt;
}

QString titleKey(PageOrientation orientation) { return QString::fromUtf8(row(orientation).title); }
QString title(PageOrientation orientation) { return Localizer::text(titleKey(orientation)); }

} // namespace PageOrientations
