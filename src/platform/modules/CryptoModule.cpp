// The entry of the libcrypto module: its table of functions.
#include "platform/modules/CryptoModule.h"

// C linkage keeps the symbol's name unmangled, so it can be looked up by its plain spelling.
extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    // The entries are matched to the fields of CryptoModule by position, so both lists must keep
    // one order. Swapping sha1 with sha256, or aesGcmSeal with aesGcmOpen, would still compile,
    // because their types are the same. The size comes first, filling the ModuleTable base.
    static const CryptoModule table{{sizeof(CryptoModule)},
                                    &Crypto::sha1,
                                    &Crypto::sha256,
                                    &Crypto::randomBytes,
                                    &Crypto::pbkdf2,
                                    &Crypto::aesEcbDecrypt,
                                    &Crypto::aesCbcDecrypt,
                                    &Crypto::aesGcmSeal,
                                    &Crypto::aesGcmOpen,
                                    &Crypto::sha256Start,
                                    &Crypto::sha256Update,
                                    &Crypto::sha256Finish,
                                    &Crypto::sha256Free,
                                    &Crypto::aesCbcStart,
                                    &Crypto::aesCbcUpdate,
                                    &Crypto::aesCbcFree};
    return &table;
}
