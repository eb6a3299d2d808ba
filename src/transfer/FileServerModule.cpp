// The entry of the Wi-Fi file server's module: its table of functions.
#include "transfer/FileServerModule.h"

#include "transfer/LocalFileServer.h"

namespace {

FileServer* create(QObject* parent, FileServer::Translate translate) {
    return new LocalFileServer(parent, translate);
}

} // namespace

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const FileServerModule table{{sizeof(FileServerModule)}, &create};
    return &table;
}
