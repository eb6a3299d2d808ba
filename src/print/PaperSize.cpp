/*
 * Keeps the texts and the upright dimensions of each paper in one table row, so names and sizes
 * cannot drift apart. A size goes from its row through portraitPoints() to points(), which turns
 * it for a landscape sheet.
 */
#include "print/PaperSize.h"

#include "platform/EnumTable.h"
#include "i18n/Localizer.h"

namespace {

struct PaperRow : EnumTable::Named<PaperSize> {
    // In points, the shorter side first: 21 cm / 2.54 × 72 gives 595.28 for A4, and 4 inches × 72
    // gives 288.
    double width;
    double height;
};

// The photo sizes are the inch sizes 4 × 6, 5 × 7 and 8 × 10, as photo printers take them.
constexpr PaperRow rows[] = {
    {{PaperSize::a4, "a4", "A4 (21 × 29,7 cm)"}, 595.28, 841.89},
    {{PaperSize::a5, "a5", "A5 (14,8 × 21 cm)"}, 419.53, 595.28},
    {{PaperSize::a3, "a3", "A3 (29,7 × 42 cm)"}, 841.89, 1190.55},
    {{PaperSize::p10x15, "p10x15", "Photo 10 × 15 cm"}, 288, 432},
    {{PaperSize::p13x18, "p13x18", "Photo 13 × 18 cm"}, 360, 504},
    {{PaperSize::p20x25, "p20x25", "Photo 20 × 25 cm"}, 576, 720},
    {{PaperSize::letter, "letter", "Letter (US)"}, 612, 792},
};
static_assert(EnumTable::inOrder(rows));

const PaperRow& row(PaperSize paper) { return EnumTable::row(rows, paper); }

} // namespace

namespace PaperSizes {

QString rawValue(PaperSize paper) { return EnumTable::rawValue(rows, paper); }
std::optional<PaperSize> fromRawValue(const QString& raw) { return EnumTable::fromRawValue(rows, raw); }

QString titleKey(PaperSize paper) { return EnumTable::titleKey(rows, paper); }
QString title(PaperSize paper) { return Localizer::text(titleKey(paper)); }

QSizeF portraitPoints(PaperSize paper) { return {row(paper).width, row(paper).height}; }

// A4 in landscape turns 595.28 × 841.89 into 841.89 × 595.28.
QSizeF points(PaperSize paper, bool landscape) {
    const QSizeF upright = portraitPoints(paper);
    return landscape ? upright.transposed() : upright;
}

} // namespace PaperSizes
