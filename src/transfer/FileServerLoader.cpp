// The program's side of the Wi-Fi file server: the module that holds it, loaded the first time
// the page starts a server.
#include "transfer/FileServerModule.h"

#include "i18n/Localizer.h"

namespace {

FileServer::Maker& makerForTesting() {
    static FileServer::Maker maker;
    return maker;
}

} // namespace

std::expected<FileServer*, QString> FileServer::make(QObject* parent) {
    if (const Maker& maker = makerForTesting())
        return maker(parent);
    static const ModuleLoader::Module<FileServerModule> module(QStringLiteral("transfer-server"));
    if (const FileServerModule* table = module.table())
        return table->create(parent, &Localizer::text);
    return std::unexpected(module.failure());
}

void FileServer::setMakerForTesting(Maker maker) {
    makerForTesting() = std::move(maker);
}
