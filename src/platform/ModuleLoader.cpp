#include "platform/ModuleLoader.h"

#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <memory>

namespace ModuleLoader {

namespace {

struct Loaded {
    const void* table = nullptr;
    QString failure;
    // Kept for the life of the process: the module is never unloaded.
    std::shared_ptr<QLibrary> library;
};

QMutex& lock() {
    static QMutex mutex;
    return mutex;
}

QHash<QString, Loaded>& modules() {
    static QHash<QString, Loaded> loaded;
    return loaded;
}

Loaded open(const QString& name) {
    const QString file = QStringLiteral("libferrolin-%1.so").arg(name);
    QString path;
    for (const QString& folder : folders()) {
        if (QFileInfo::exists(folder + u'/' + file)) {
            path = folder + u'/' + file;
            break;
        }
    }
    if (path.isEmpty())
        return {nullptr, QStringLiteral("%1 is in none of %2").arg(file, folders().join(u", ")), {}};

    // Never unloaded: the module's objects and threads may outlive any one call.
    auto library = std::make_shared<QLibrary>(path);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library->load())
        return {nullptr, library->errorString(), {}};
    using Entry = const void* (*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(tableSymbol));
    if (!entry)
        return {nullptr, QStringLiteral("%1 has no %2").arg(path, QLatin1StringView(tableSymbol)), {}};
    const void* found = entry();
    if (!found)
        return {nullptr, QStringLiteral("%1 gives no table").arg(path), {}};
    return {found, {}, std::move(library)};
}

// A table of another layout than the caller's comes from another build of the module.
QString mismatch(const QString& name, const void* table, std::size_t tableSize) {
    const std::size_t size = static_cast<const ModuleTable*>(table)->size;
    if (size == tableSize)
        return {};
    return QStringLiteral("the module %1 comes from another build (a table of %2 bytes, %3 expected)")
        .arg(name)
        .arg(size)
        .arg(tableSize);
}

} // namespace

QStringList folders() {
    QStringList found;
    if (const QString chosen = qEnvironmentVariable("FERROLIN_MODULE_DIR"); !chosen.isEmpty())
        found << chosen;
    // Before the application object exists, the executable's folder is read from the kernel.
    const QString program = QCoreApplication::instance()
                                ? QCoreApplication::applicationDirPath()
                                : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QDir here(program);
    found << here.filePath(QStringLiteral("ferrolin-plugins"))
          << QDir::cleanPath(here.filePath(QStringLiteral("../ferrolin-plugins")))
          << QDir::cleanPath(here.filePath(QStringLiteral("../lib/ferrolin")));
    return found;
}

std::expected<const void*, QString> table(const QString& name, std::size_t tableSize) {
    QMutexLocker locked(&lock());
    auto it = modules().find(name);
    if (it == modules().end()) {
        it = modules().insert(name, open(name));
        if (it->table) {
            if (QString wrong = mismatch(name, it->table, tableSize); !wrong.isEmpty())
                *it = {nullptr, std::move(wrong), {}};
        }
        if (!it->table)
            qCWarning(lcPlatform) << "The module" << name << "cannot be loaded:" << it->failure;
    }
    if (!it->table)
        return std::unexpected(it->failure);
    if (QString wrong = mismatch(name, it->table, tableSize); !wrong.isEmpty()) {
        qCWarning(lcPlatform) << "The module" << name << "cannot be used:" << wrong;
        return std::unexpected(std::move(wrong));
    }
    return it->table;
}

QString failure(const QString& name) {
    QMutexLocker locked(&lock());
    return modules().value(name).failure;
}

} // namespace ModuleLoader
