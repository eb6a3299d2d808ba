#pragma once
// The table of functions the libzip module ("zip") hands to the program.

#include "platform/ModuleLoader.h"
#include "platform/Zip.h"

struct ZipModule : ModuleTable {
    std::expected<void, ZipError> (*extract)(const QString&, const QString&, const Zip::Limits&);
    std::expected<std::shared_ptr<TemporaryFolder>, ZipError> (*unpack)(const QString&, const Zip::Limits&);
    std::expected<void, ZipError> (*create)(const QString&, const QString&);
};
