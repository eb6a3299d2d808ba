#include "shell/Page.h"

#include "shell/i18n/Localizer.h"

namespace {

struct PageRow {
    Page page;
    const char* raw;
    const char* title; // UTF-8 French key
    const char* icon;
};

constexpr PageRow rows[] = {
    {Page::home, "home", "Accueil", "house"},
    {Page::photoImport, "photoImport", "Sauvegarde", "arrow.down.circle"},
    {Page::lighten, "lighten", "Alléger", "wand.and.stars"},
    {Page::conversations, "conversations", "Conversations", "bubble.left.and.bubble.right"},
    {Page::print, "print", "Imprimer", "printer"},
    {Page::explore, "explore", "Explorer les sauvegardes", "sidebar.left"},
    {Page::duplicates, "duplicates", "Doublons", "square.on.square"},
    {Page::space, "space", "Espace et captures", "chart.pie"},
    {Page::transfer, "transfer", "Vers l'iPhone", "arrow.right.circle"},
    {Page::vault, "vault", "Coffre verrouillé", "lock"},
    {Page::filesCopy, "filesCopy", "Copier un dossier", "icloud.and.arrow.down"},
};

const PageRow& row(Page page) { return rows[static_cast<int>(page)]; }

} // namespace

namespace Pages {

QString rawValue(Page page) { return QString::fromLatin1(row(page).raw); }

std::optional<Page> fromRawValue(const QString& raw) {
    for (const auto& r : rows)
        if (raw == QLatin1String(r.raw))
            return r.page;
    return std::nullopt;
}

QString titleKey(Page page) { return QString::fromUtf8(row(page).title); }
QString title(Page page) { return Localizer::text(titleKey(page)); }
QString icon(Page page) { return QString::fromLatin1(row(page).icon); }

} // namespace Pages
