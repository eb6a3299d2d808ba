#include "platform/ModuleLoader.h"

#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QPluginLoader>

#include <vector>

namespace ModuleLoader {

namespace {

struct Loaded {
    QObject* instance = nullptr;
    QString failure;
};

QMutex& lock() {
    static QMutex mutex;
    return mutex;
}

QHash<QString, Loaded>& modules() {
    static QHash<QString, Loaded> loaded;
    return loaded;
}

// The loaders of the modules in use. Neither they nor this list are ever destroyed, and the list
// stays reachable from here, so that a leak check at exit does not take them for lost.
std::vector<QPluginLoader*>& keptLoaders() {
    static auto* const loaders = new std::vector<QPluginLoader*>;
    return *loaders;
}

std::optional<QStringList>& testFolders() {
    static std::optional<QStringList> folders;
    return folders;
}

Loaded open(const QString& name, const QString& iid) {
    const QString file = QStringLiteral("libferrolin-%1.so").arg(name);
    QStringList refused;
    for (const QString& folder : folders()) {
        const QString path = folder + u'/' + file;
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded (nor deleted): the module's objects and threads may outlive any call.
        auto* loader = new QPluginLoader(path);
        loader->setLoadHints(QLibrary::PreventUnloadHint);
        // Read from the file without loading it: a module of another build never runs.
        const QString found = loader->metaData().value(QLatin1StringView("IID")).toString();
        if (found != iid) {
            refused
                << (found.isEmpty()
                        ? loader->errorString()
                        : QStringLiteral("%1 comes from another build (%2, not %3)").arg(path, found, iid));
            delete loader;
            continue;
        }
        if (QObject* instance = loader->instance()) {
            // Made on whichever thread asked first; it belongs to the program's main thread, which
            // outlives the pools' threads.
            if (QCoreApplication* application = QCoreApplication::instance())
                instance->moveToThread(application->thread());
            keptLoaders().push_back(loader);
            return {instance, {}};
        }
        refused << loader->errorString();
        delete loader;
    }
    if (refused.isEmpty())
        return {nullptr, QStringLiteral("%1 is in none of %2").arg(file, folders().join(u", "))};
    return {nullptr, refused.join(u"; ")};
}

} // namespace

QStringList folders() {
    if (const auto& chosen = testFolders())
        return *chosen;
    // Before the application object exists, the program's folder is read from the kernel.
    const QString program = QCoreApplication::instance()
                                ? QCoreApplication::applicationDirPath()
                                : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QDir here(program);
    return {here.filePath(QStringLiteral("ferrolin-plugins")),
            QDir::cleanPath(here.filePath(QStringLiteral("../ferrolin-plugins"))),
            QDir::cleanPath(here.filePath(QStringLiteral("../lib/ferrolin")))};
}

void setFolders(const QStringList& folders) {
    QMutexLocker locked(&lock());
    testFolders() = folders;
}

std::expected<QObject*, QString> instance(const QString& name, const char* iid) {
    QMutexLocker locked(&lock());
    auto it = modules().find(name);
    if (it == modules().end()) {
        it = modules().insert(name, open(name, QString::fromLatin1(iid)));
        if (!it->instance)
            qCWarning(lcPlatform) << "The module" << name << "cannot be loaded:" << it->failure;
    }
    if (!it->instance)
        return std::unexpected(it->failure);
    return it->instance;
}

} // namespace ModuleLoader
