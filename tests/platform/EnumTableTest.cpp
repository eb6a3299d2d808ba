/*
 * Holds an enum's raw names and titles in rows, checks the order of the rows at compile time, and
 * looks names up in both directions at run time.
 */
#include "platform/EnumTable.h"

#include <gtest/gtest.h>

namespace {

enum class Shade { light, dark, deep };

constexpr EnumTable::Named<Shade> shades[] = {
    {Shade::light, "light", "Clair"},
    {Shade::dark, "dark", "Foncé"},
    {Shade::deep, "deep", "Profond"},
};
static_assert(EnumTable::inOrder(shades));

// The first two rows are exchanged, so row 0 holds dark, whose value is 1: the order check has to
// answer false, or the build stops.
constexpr EnumTable::Named<Shade> swapped[] = {
    {Shade::dark, "dark", "Foncé"},
    {Shade::light, "light", "Clair"},
    {Shade::deep, "deep", "Profond"},
};
static_assert(!EnumTable::inOrder(swapped));

} // namespace

TEST(EnumTable, NamesGoBothWaysThroughTheSameRows) {
    for (const auto& row : shades) {
        EXPECT_EQ(EnumTable::rawValue(shades, row.value), QLatin1StringView(row.raw));
        EXPECT_EQ(EnumTable::fromRawValue(shades, EnumTable::rawValue(shades, row.value)), row.value);
    }
    EXPECT_EQ(EnumTable::titleKey(shades, Shade::dark), QStringLiteral("Foncé"));
}

TEST(EnumTable, OnlyAnExactRawNameMakesAValue) {
    for (const char* text : {"", "Dark", "dark ", " dark", "darker", "Foncé"})
        EXPECT_EQ(EnumTable::fromRawValue(shades, QString::fromUtf8(text)), std::nullopt) << text;
}
