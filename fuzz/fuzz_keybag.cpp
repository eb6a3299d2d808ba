// Feeds arbitrary bytes to the keybag parser, and unlocks what parses when its only iteration
// count is 1 (the derivation's time grows with the count by design).

#include "backup/BackupKeyBag.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<BackupKeyBag> bag = BackupKeyBag::parse(bytes);
    if (bag && bytes.count("ITER") == 1 && !bytes.contains("DPIC") &&
        bytes.contains(QByteArray("ITER\x00\x00\x00\x04\x00\x00\x00\x01", 12)))
        (void)bag->unlock("password");
    if (size >= 16)
        (void)BackupKeyBag::aesUnwrap(bytes.left(16), bytes.mid(16));
    return 0;
}
