/*
 * Hands out a LocalFileServer worded by Localizer, unless a test has set another maker.
 */
#include "transfer/FileServer.h"

#include "i18n/Localizer.h"
#include "transfer/LocalFileServer.h"

namespace {

FileServer::Maker& makerForTesting() {
    // Built at first use, so initialization order between files cannot matter.
    static FileServer::Maker maker;
    return maker;
}

} // namespace

FileServer* FileServer::make(QObject* parent) {
    if (const Maker& maker = makerForTesting())
        return maker(parent);
    return new LocalFileServer(parent, &Localizer::text);
}

void FileServer::setMakerForTesting(Maker maker) {
    makerForTesting() = std::move(maker);
}
