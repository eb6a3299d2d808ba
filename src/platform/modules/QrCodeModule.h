#pragma once
// The table of functions the libqrencode module ("qr") hands to the program.

#include "platform/ModuleLoader.h"
#include "platform/QrCode.h"

struct QrCodeModule : ModuleTable {
    std::optional<QrCode::Matrix> (*matrix)(const QString&);
    std::optional<QImage> (*image)(const QString&, int);
};
