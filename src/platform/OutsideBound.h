#pragma once
// The bound that a database from outside met when its reading was refused or stopped short
// (platform/SqliteGuard.h). The reader's error carries it, and the page says in the interface
// language which bound it was (i18n/BoundMet.h).

enum class OutsideBound {
    schema,      // a table read is not an ordinary table: a view, a virtual table, computed columns
    work,        // the reading took more steps than the file's size allows
    scratch,     // the reading's temporary files would pass their bound
    yield,       // the rows read yield far more bytes than the file holds
    rows,        // the statements read yield far more rows than the file holds
    valueLength, // one value is longer than any real one
};
