#pragma once
// The heavy back-ends that many runs never touch (FFmpeg for videos, libheif and libexif for
// pictures, libqpdf, Qt PDF and Qt Print Support, libgphoto2 for cameras, XTest for key presses)
// are Qt plugins beside the program, loaded the first time a call needs one, so that starting the
// program maps none of their libraries. Each implements one interface of platform/modules/, whose
// plugin id carries the id of the build's platform headers (FERROLIN_MODULE_IID): a module of
// another build is refused before it is loaded, never called with the wrong types.
//
// A module that cannot be had is logged once with its cause, and the calls that need it say
// which part of the program is unavailable (Unavailable); nothing crashes.

#include "platform/Unavailable.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ModuleLoader {

// The folders searched for a module, in order: "ferrolin-plugins" beside the program (the build
// tree), the same one folder up (the build tree's programs in a subfolder), then "lib/ferrolin"
// beside the program's folder (an installed layout). The first module of this build is taken: one
// of another build found before it is passed over, and named in the cause when no module fits.
QStringList folders();

// Searches `folders` instead, for the whole run: the tests, whose programs sit deeper in the build
// tree, and their runs without modules; the reader processes, which sit among the modules. Before
// the first module is loaded.
void setFolders(const QStringList& folders);

// The instance of module `name` (the file "libferrolin-<name>.so") whose plugin id is `iid`,
// loaded on first use and kept for the rest of the run; safe to call from any thread. The error
// says why there is none.
std::expected<QObject*, QString> instance(const QString& name, const char* iid);

// One module as the program sees it: its interface, asked for on the first call and kept, and
// the calls into it, each with what it gives when the module cannot be had.
//
//     const ModuleLoader::Module<PdfModule> qpdf(u"pdf"_s, Unavailable::Part::pdfPages);
//     return qpdf.call(&PdfModule::pages, [](const Unavailable& missing) { ... }, path);
template <class Interface> class Module {
public:
    Module(QString name, Unavailable::Part part) : m_name(std::move(name)), m_part(part) {}

    // The module's interface, or which part is unavailable and why. Once asked for, a call costs
    // one load: std::call_once alone would cost a thread-local handshake on every call.
    std::expected<Interface*, Unavailable> get() const {
        if (!m_asked.load(std::memory_order_acquire)) {
            std::call_once(m_once, [this] {
                const auto found = instance(m_name, qobject_interface_iid<Interface*>());
                m_loaded = found ? qobject_cast<Interface*>(*found) : nullptr;
                if (!found)
                    m_failure = found.error();
                else if (!m_loaded)
                    m_failure = QStringLiteral("the module %1 lacks its interface").arg(m_name);
                m_asked.store(true, std::memory_order_release);
            });
        }
        if (m_loaded)
            return m_loaded;
        return std::unexpected(Unavailable{m_part, m_failure});
    }

    // Whether the module can be had (loading it on the first ask).
    std::expected<void, Unavailable> available() const {
        if (const auto found = get(); !found)
            return std::unexpected(found.error());
        return {};
    }

    // The interface's `entry` called with `args`; without the module, `otherwise`: either the
    // value to give, or a function that makes it from the Unavailable.
    template <class Entry, class Otherwise, class... Args>
    auto call(Entry entry, Otherwise&& otherwise, Args&&... args) const {
        using Result = std::invoke_result_t<Entry, Interface&, Args...>;
        const auto found = get();
        if (found)
            return std::invoke(entry, **found, std::forward<Args>(args)...);
        if constexpr (std::is_invocable_v<Otherwise, const Unavailable&>)
            return static_cast<Result>(std::invoke(std::forward<Otherwise>(otherwise), found.error()));
        else
            return static_cast<Result>(std::forward<Otherwise>(otherwise));
    }

private:
    QString m_name;
    Unavailable::Part m_part;
    mutable std::once_flag m_once;
    mutable Interface* m_loaded = nullptr;
    mutable QString m_failure;
    mutable std::atomic_bool m_asked = false;
};

} // namespace ModuleLoader
