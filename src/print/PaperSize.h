#pragma once
// The paper sizes a layout can be printed on, in the order the page offers them. Sizes are in
// PDF points (1/72 inch) for the upright sheet; a landscape sheet swaps them.

#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

enum class PaperSize { a4, a5, a3, p10x15, p13x18, p20x25, letter };

namespace PaperSizes {

inline constexpr std::array all = {PaperSize::a4,     PaperSize::a5,     PaperSize::a3,    PaperSize::p10x15,
                                   PaperSize::p13x18, PaperSize::p20x25, PaperSize::letter};

// The case name ("a4", "p10x15", ...); making a value accepts exactly these texts.
QString rawValue(PaperSize paper);
std::optional<PaperSize> fromRawValue(const QString& raw);

// The French title key ("A4 (21 × 29,7 cm)") and the title in the language in force.
QString titleKey(PaperSize paper);
QString title(PaperSize paper);

// Width and height of the sheet in points, upright or turned.
QSizeF portraitPoints(PaperSize paper);
QSizeF points(PaperSize paper, bool landscape);

} // namespace PaperSizes
