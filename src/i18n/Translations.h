#pragma once
// The translation tables: one per language with a table of its own (Serbian Cyrillic reads the
// Serbian Latin one), compiled into the program from resources/translations (the build turns
// each JSON table into constant data: nothing is read, parsed or allocated at run time), read
// from any thread.

#include "i18n/AppLanguage.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Translations {

// One pair: where its key and its translation lie in the table's text.
struct Entry {
    std::uint32_t key;
    std::uint32_t keyLength;
    std::uint32_t value;
    std::uint32_t valueLength;
};

// A language's table: its texts in one block of UTF-16, and its entries sorted by key (by UTF-16
// code units).
class Table {
public:
    constexpr Table() = default;
    template <std::size_t N>
    constexpr Table(const char16_t* text, const Entry (&entries)[N], std::size_t count)
        : m_text(text), m_entries(entries, count) {}

    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The translation of `key`, sharing the table's text; nothing when the table lacks it.
    std::optional<QString> find(QStringView key) const;
    bool contains(QStringView key) const { return find(key).has_value(); }
    // The translation, or an empty text.
    QString value(QStringView key) const { return find(key).value_or(QString()); }

private:
    const char16_t* m_text = nullptr;
    std::span<const Entry> m_entries;
};

// The table of `language` (en, srLatn, srCyrl, de, es, it, pt, ru); an empty table for French
// and `auto`, and for a language the build found no table for.
const Table& table(AppLanguage language);

// The compiled table named after its file (en, sr, de, ...), or none; made by the build.
const Table* builtIn(std::string_view name);

} // namespace Translations
