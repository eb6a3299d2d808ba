// The entry of the libqrencode module: its table of functions.
#include "platform/modules/QrCodeModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const QrCodeModule table{{sizeof(QrCodeModule)}, &QrCode::matrix, &QrCode::image};
    return &table;
}
