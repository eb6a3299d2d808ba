// The program's side of the update check's request: the module that makes it, loaded when a
// check is first due.
#include "shell/UpdateFetchModule.h"

#include "shell/ShellLog.h"

namespace UpdateFetch {

void getThroughModule(const QUrl& address, qint64 maximumBody, Done done) {
    static const ModuleLoader::Module<UpdateFetchModule> module(QStringLiteral("update-fetch"));
    module.call(
        &UpdateFetchModule::get,
        [&done](const QString& cause) {
            qCWarning(lcShell) << "The update check cannot be made:" << cause;
            done(std::nullopt);
        },
        address, maximumBody, std::move(done));
}

} // namespace UpdateFetch
