#pragma once
// The orientation of the sheets of a layout: chosen by the layout itself from its first picture
// (auto), or fixed.

#include <QString>

#include <array>
#include <optional>

enum class PageOrientation { automatic, portrait, landscape };

namespace PageOrientations {

inline constexpr std::array all = {PageOrientation::automatic, PageOrientation::portrait, PageOrientation::landscape};

// "auto", "portrait", "landscape"; making a value accepts exactly these texts.
QString rawValue(PageOrientation orientation);
std::optional<PageOrientation> fromRawValue(const QString& raw);

// "Automatique", "Vertical", "Horizontal", and the same in the language in force.
QString titleKey(PageOrientation orientation);
QString title(PageOrientation orientation);

} // namespace PageOrientations
