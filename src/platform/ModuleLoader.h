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

#include <atomic>
#include <expected>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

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

// One module as the program's forwarders see it: its table, asked for on the first call and kept,
// and the calls into it, each with what it gives when the module cannot be had.
//
//     const ModuleLoader::Module<ZipModule> zip(u"zip"_s);
//     return zip.call(&ZipModule::create, [](const QString& cause) { ... }, source, archive);
template <class Table>
class Module {
public:
    explicit Module(QString name) : m_name(std::move(name)) {}

    // The table, or nullptr when the module cannot be had (the cause is logged once). Once asked
    // for, a call costs one load: std::call_once alone would cost a thread-local handshake on
    // every call, which the digests of many small pieces would pay.
    const Table* table() const {
        if (m_asked.load(std::memory_order_acquire))
            return m_loaded;
        std::call_once(m_once, [this] {
            m_loaded = load<Table>(m_name);
            m_asked.store(true, std::memory_order_release);
        });
        return m_loaded;
    }

    // Why the module cannot be had.
    QString failure() const { return ModuleLoader::failure(m_name); }

    // The table's `entry` called with `args`; without the module, `otherwise`: either the value
    // to give, or a function that makes it from the cause.
    template <class Entry, class Otherwise, class... Args>
    auto call(Entry Table::*entry, Otherwise&& otherwise, Args&&... args) const {
        using Result = std::invoke_result_t<Entry, Args...>;
        if (const Table* found = table())
            return std::invoke(found->*entry, std::forward<Args>(args)...);
        if constexpr (std::is_invocable_v<Otherwise, const QString&>)
            return static_cast<Result>(std::invoke(std::forward<Otherwise>(otherwise), failure()));
        else
            return static_cast<Result>(std::forward<Otherwise>(otherwise));
    }

private:
    QString m_name;
    mutable std::once_flag m_once;
    mutable const Table* m_loaded = nullptr;
    mutable std::atomic_bool m_asked = false;
};

} // namespace ModuleLoader

// The head of every module's table: its size, checked against the program's own idea of it, so
// a module left from another build is refused rather than called with the wrong layout.
struct ModuleTable {
    std::size_t size = 0;
};
