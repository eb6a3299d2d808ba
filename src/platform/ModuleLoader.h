#pragma once
// The heavy back-ends (FFmpeg for videos, libheif and libexif for pictures, libqpdf, libzip, the
// secret store, PAM) are shared modules beside the program, loaded the first time a call needs
// one, so that starting the program maps none of their libraries. Each module exports one
// function that hands over its table of functions; the interfaces of this folder forward to it.
//
// A module that cannot be loaded is reported once with its cause, and every call into it then
// fails the way its interface fails (no value, or an error carrying the cause); nothing crashes.

#include <QString>
#include <QStringList>

#include <expected>

namespace ModuleLoader {

// The symbol every module exports: `extern "C" const void* ferrolin_module_table()`, returning
// a table whose first member is its own size (see ModuleTable).
inline constexpr const char* tableSymbol = "ferrolin_module_table";

// The folders searched for modules, first match wins: FERROLIN_MODULE_DIR when set, then
// "ferrolin-plugins" beside the executable, then one folder up (programs built in a subfolder of
// the build tree), then "lib/ferrolin" beside the executable's folder (an installed layout).
QStringList folders();

// The table of module `name` (the file "libferrolin-<name>.so"), loaded on first use and kept
// for the rest of the run; safe to call from any thread. The error says why it is missing.
std::expected<const void*, QString> table(const QString& name, std::size_t tableSize);

// The table as its type, or nullptr when the module cannot be had (the cause is logged once).
template <class Table>
const Table* load(const QString& name) {
    const auto found = table(name, sizeof(Table));
    return found ? static_cast<const Table*>(*found) : nullptr;
}

// Why module `name` could not be loaded; empty when it loaded or was never asked for.
QString failure(const QString& name);

} // namespace ModuleLoader

// The head of every module's table: its size, checked against the program's own idea of it, so
// a module left from another build is refused rather than called with the wrong layout.
struct ModuleTable {
    std::size_t size = 0;
};
