#pragma once
// The table of functions the secret-store module ("keychain", on QtKeychain) hands to the program.

#include "platform/Keychain.h"
#include "platform/ModuleLoader.h"

struct KeychainModule : ModuleTable {
    std::expected<QByteArray, Keychain::Error> (*read)(const QString&, const QString&);
    std::expected<void, Keychain::Error> (*write)(const QString&, const QString&, const QByteArray&);
    std::expected<void, Keychain::Error> (*writeText)(const QString&, const QString&, const QString&);
    std::expected<void, Keychain::Error> (*remove)(const QString&, const QString&);
    void (*writeLater)(const QString&, const QString&, const QByteArray&, QObject*, Keychain::Done);
    void (*removeLater)(const QString&, const QString&, QObject*, Keychain::Done);
};
