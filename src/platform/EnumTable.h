#pragma once
// The names of a small closed enum, kept in one table with a row for each value in the enum's
// order. A row has the value, its raw name (ASCII: the text saved in settings and passed between
// pages) and whatever else the enum keeps beside them, often its French title key (UTF-8). The
// raw name and the value are read from the same rows both ways, so they never disagree; a
// table's order is checked when it is compiled: static_assert(EnumTable::inOrder(rows)).

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace EnumTable {

// The row of an enum that keeps nothing but its names.
template <class Enum> struct Named {
    Enum value;
    const char* raw;
    const char* title; // the French title key, UTF-8
};

// True when rows[i] is the row of the enum's i-th value, for every row.
template <class Row, std::size_t N> constexpr bool inOrder(const Row (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].value) != i)
            return false;
    return true;
}

template <class Row, std::size_t N>
constexpr const Row& row(const Row (&rows)[N], decltype(Row::value) value) {
    return rows[static_cast<std::size_t>(value)];
}

template <class Row, std::size_t N> QString rawValue(const Row (&rows)[N], decltype(Row::value) value) {
    return QString::fromLatin1(row(rows, value).raw);
}

// The value whose raw name is exactly `raw` (letter case counts); no value for any other text.
template <class Row, std::size_t N>
std::optional<decltype(Row::value)> fromRawValue(const Row (&rows)[N], const QString& raw) {
    for (const Row& candidate : rows)
        if (raw == QLatin1StringView(candidate.raw))
            return candidate.value;
    return std::nullopt;
}

// The French title key, for tables whose rows have a `title`.
template <class Row, std::size_t N> QString titleKey(const Row (&rows)[N], decltype(Row::value) value) {
    return QString::fromUtf8(row(rows, value).title);
}

} // namespace EnumTable
