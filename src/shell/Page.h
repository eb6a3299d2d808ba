#pragma once
// The pages of the window, in sidebar order.

#include <QString>

#include <array>
#include <optional>

enum class Page { home, photoImport, lighten, conversations, print, explore, duplicates, space, transfer, vault, filesCopy };

namespace Pages {

inline constexpr std::array all = {Page::home,     Page::photoImport,     Page::lighten, Page::conversations,
                                   Page::print,    Page::explore,    Page::duplicates, Page::space,
                                   Page::transfer, Page::vault,      Page::filesCopy};

// The case name ("home", "filesCopy", ...).
QString rawValue(Page page);
std::optional<Page> fromRawValue(const QString& raw);

// The French title key, and the title looked up in the language in force (read on every call).
QString titleKey(Page page);
QString title(Page page);

// The symbol name of the page's icon; never translated.
QString icon(Page page);

} // namespace Pages
