// The program's side of the zip archives: every call goes to the libzip module, loaded on first
// use. Without the module nothing can be unpacked or packed: a file-system failure naming why.
#include "platform/modules/ZipModule.h"

namespace Zip {

namespace {

const QString name = QStringLiteral("zip");

const ZipModule* module() {
    static const ZipModule* loaded = ModuleLoader::load<ZipModule>(name);
    return loaded;
}

ZipError missing() {
    return ZipError::fileSystem(ModuleLoader::failure(name));
}

} // namespace

std::expected<void, ZipError> extract(const QString& archive, const QString& destination, const Limits& limits) {
    if (const auto* m = module())
        return m->extract(archive, destination, limits);
    return std::unexpected(missing());
}

std::expected<std::shared_ptr<TemporaryFolder>, ZipError> unpack(const QString& archive, const Limits& limits) {
    if (const auto* m = module())
        return m->unpack(archive, limits);
    return std::unexpected(missing());
}

std::expected<void, ZipError> create(const QString& source, const QString& archive) {
    if (const auto* m = module())
        return m->create(source, archive);
    return std::unexpected(missing());
}

} // namespace Zip
