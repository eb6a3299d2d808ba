#pragma once
// The table of functions the libplist module ("plist") hands to the program.

#include "platform/ModuleLoader.h"
#include "platform/PropertyList.h"

struct PropertyListModule : ModuleTable {
    std::optional<QVariant> (*parse)(const QByteArray&);
    QByteArray (*toXml)(const QVariant&);
    QByteArray (*toBinary)(const QVariant&);
};
