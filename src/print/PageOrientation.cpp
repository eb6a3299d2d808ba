/*
 * Answers each lookup from one table that ties an orientation to its stored text and French title
 * key; the shown title is that key passed through Localizer.
 */
#include "print/PageOrientation.h"

#include "platform/EnumTable.h"
#include "i18n/Localizer.h"

namespace {

// The stored text is not always the case name: automatic is written "auto".
constexpr EnumTable::Named<PageOrientation> rows[] = {
    {PageOrientation::automatic, "auto", "Automatique"},
    {PageOrientation::portrait, "portrait", "Vertical"},
    {PageOrientation::landscape, "landscape", "Horizontal"},
};
static_assert(EnumTable::inOrder(rows));

} // namespace

namespace PageOrientations {

QString rawValue(PageOrientation orientation) { return EnumTable::rawValue(rows, orientation); }
std::optional<PageOrientation> fromRawValue(const QString& raw) { return EnumTable::fromRawValue(rows, raw); }

QString titleKey(PageOrientation orientation) { return EnumTable::titleKey(rows, orientation); }
QString title(PageOrientation orientation) { return Localizer::text(titleKey(orientation)); }

} // namespace PageOrientations
