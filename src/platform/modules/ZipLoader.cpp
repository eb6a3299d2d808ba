// The program's side of the zip archives: every call goes to the libzip module, loaded on first
// use. Without the module nothing can be unpacked or packed: a file-system failure naming why.
#include "platform/modules/ZipModule.h"

namespace Zip {

namespace {

const ModuleLoader::Module<ZipModule> zip(QStringLiteral("zip"));

std::unexpected<ZipError> missing(const QString& cause) {
    return std::unexpected(ZipError::fileSystem(cause));
}

} // namespace

std::expected<void, ZipError> extract(const QString& archive, const QString& destination, const Limits& limits) {
    return zip.call(&ZipModule::extract, missing, archive, destination, limits);
}

std::expected<std::shared_ptr<TemporaryFolder>, ZipError> unpack(const QString& archive, const Limits& limits) {
    return zip.call(&ZipModule::unpack, missing, archive, limits);
}

std::expected<void, ZipError> create(const QString& source, const QString& archive) {
    return zip.call(&ZipModule::create, missing, source, archive);
}

} // namespace Zip
