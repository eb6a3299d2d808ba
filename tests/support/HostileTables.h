#pragma once
// What a crafted database can put where a reader expects an ordinary table: virtual tables of
// every kind, some reading their rows from a view that costs seconds of work and megabytes a row,
// or from a view whose parts are each materialized into a temporary table of their own. Each is
// SQL to run on a fixture that already holds the table.

#include <QByteArray>
#include <QByteArrayList>

#include <vector>

namespace HostileTables {

struct Replacement {
    const char* name;
    QByteArray sql;
};

// The replacements of `table`, whose columns the reader reads are `columns`.
std::vector<Replacement> replacing(const QByteArray& table, const QByteArrayList& columns);

} // namespace HostileTables
