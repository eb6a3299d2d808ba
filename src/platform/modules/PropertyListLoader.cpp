// The program's side of the property lists: every call goes to the libplist module, loaded on
// first use. Without the module nothing can be read or written.
#include "platform/modules/PropertyListModule.h"

namespace PropertyList {

namespace {

const ModuleLoader::Module<PropertyListModule> plist(QStringLiteral("plist"));

} // namespace

std::optional<QVariant> parse(const QByteArray& data) {
    return plist.call(&PropertyListModule::parse, std::nullopt, data);
}

QByteArray toXml(const QVariant& value) {
    return plist.call(&PropertyListModule::toXml, QByteArray(), value);
}

QByteArray toBinary(const QVariant& value) {
    return plist.call(&PropertyListModule::toBinary, QByteArray(), value);
}

} // namespace PropertyList
