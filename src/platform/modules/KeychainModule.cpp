// The entry of the secret-store module: its table of functions.
#include "platform/modules/KeychainModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const KeychainModule table{{sizeof(KeychainModule)}, &Keychain::readLater, &Keychain::writeLater,
                                      &Keychain::removeLater};
    return &table;
}
