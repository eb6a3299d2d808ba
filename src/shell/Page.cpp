/*
 * Holds one table row per page, with its raw name, French title key and icon symbol, and answers
 * the Pages lookups from it. Only title() goes through the Localizer.
 */
#include "shell/Page.h"

#include "platform/EnumTable.h"
#include "i18n/Localizer.h"

namespace {

// The inner braces of each row fill the Named base, the last string fills the icon.
struct PageRow : EnumTable::Named<Page> {
    const char* icon;
};

// A new page needs a row here, an enum case and an entry in Pages::all.
constexpr PageRow rows[] = {
    {{Page::home, "home", "Accueil"}, "house"},
    {{Page::photoImport, "photoImport", "Sauvegarde"}, "arrow.down.circle"},
    {{Page::lighten, "lighten", "Alléger"}, "wand.and.stars"},
    {{Page::conversations, "conversations", "Conversations"}, "bubble.left.and.bubble.right"},
    {{Page::print, "print", "Imprimer"}, "printer"},
    {{Page::explore, "explore", "Explorer les sauvegardes"}, "sidebar.left"},
    {{Page::duplicates, "duplicates", "Doublons"}, "square.on.square"},
    {{Page::space, "space", "Espace et captures"}, "chart.pie"},
    {{Page::transfer, "transfer", "Vers l'iPhone"}, "arrow.right.circle"},
    {{Page::vault, "vault", "Coffre verrouillé"}, "lock"},
    {{Page::filesCopy, "filesCopy", "Copier un dossier"}, "icloud.and.arrow.down"},
};
static_assert(EnumTable::inOrder(rows));

} // namespace

namespace Pages {

QString rawValue(Page page) { return EnumTable::rawValue(rows, page); }
std::optional<Page> fromRawValue(const QString& raw) { return EnumTable::fromRawValue(rows, raw); }

QString titleKey(Page page) { return EnumTable::titleKey(rows, page); }
QString title(Page page) { return Localizer::text(titleKey(page)); }
// Symbol names are plain ASCII, unlike the accented titles, so Latin-1 is enough.
QString icon(Page page) { return QString::fromLatin1(EnumTable::row(rows, page).icon); }

} // namespace Pages
