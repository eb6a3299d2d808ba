#include "HostileTables.h"

namespace HostileTables {

namespace {

// A view whose columns, those of the table, each cost `work`, with a rowid of its own as virtual
// tables over a content table read it.
QByteArray view(const QByteArray& name, const QByteArrayList& columns, const QByteArray& with,
                const QByteArray& from, const QByteArray& work) {
    QByteArray sql = "CREATE VIEW " + name + " AS " + with + " SELECT i AS rowid";
    for (const QByteArray& column : columns)
        sql += ", " + work + " AS " + column;
    return sql + " FROM " + from + ";";
}

QByteArray counter(int rows) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           QByteArray::number(rows) + ")";
}

} // namespace

std::vector<Replacement> replacing(const QByteArray& table, const QByteArrayList& columns) {
    const QByteArray moveAway = "ALTER TABLE " + table + " RENAME TO " + table + "_real;";
    const QByteArray list = columns.join(", ");
    // 20,000 rows of a few MB of work each, whichever columns the reader reads (work that depends
    // on the row, which SQLite cannot compute once for all rows).
    const QByteArray costly = view(table + "_costly", columns, counter(20'000), "n",
                                   "CASE WHEN length(hex(zeroblob(400000 + i % 2))) > 0 THEN i END");
    // Forty parts of 120 rows of 1 MB, each materialized apart (a temporary table just under what
    // one temporary file could hold before), all alive while rows come out.
    QByteArray with = counter(120) + ", ";
    QByteArray joined = "n";
    for (int part = 0; part < 40; ++part) {
        const QByteArray name = "p" + QByteArray::number(part);
        with += name + " AS MATERIALIZED (SELECT i AS k, zeroblob(1 << 20) AS v FROM n), ";
        joined += " JOIN " + name + " ON " + name + ".k = n.i";
    }
    with.chop(2);
    const QByteArray materialized = view(table + "_parts", columns, with, joined, "i");
    const QByteArray forged = "PRAGMA writable_schema = ON; INSERT INTO sqlite_schema VALUES ('table', '" +
                              table + "', '" + table + "', 0, 'CREATE VIRTUAL TABLE " + table +
                              " USING elsewhere(" + list + ")'); PRAGMA writable_schema = OFF;";
    return {
        {"fts3", moveAway + "CREATE VIRTUAL TABLE " + table + " USING fts3(" + list + ");"},
        {"fts4OverACostlyView", moveAway + costly + "CREATE VIRTUAL TABLE " + table + " USING fts4(" + list +
                                    ", content='" + table + "_costly');"},
        {"fts5OverACostlyView", moveAway + costly + "CREATE VIRTUAL TABLE " + table + " USING fts5(" + list +
                                    ", content='" + table + "_costly');"},
        {"fts5OverMaterializedParts", moveAway + materialized + "CREATE VIRTUAL TABLE " + table +
                                          " USING fts5(" + list + ", content='" + table + "_parts');"},
        {"rtree", moveAway + "CREATE VIRTUAL TABLE " + table + " USING rtree(id, x0, x1);"},
        {"moduleUnknownHere", moveAway + forged},
    };
}

} // namespace HostileTables
