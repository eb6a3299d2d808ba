#pragma once
// The table of functions the secret-store module ("keychain", on QtKeychain) hands to the program.

#include "platform/Keychain.h"
#include "platform/ModuleLoader.h"

struct KeychainModule : ModuleTable {
    void (*readLater)(const QString&, const QString&, QObject*, Keychain::ReadDone);
    void (*writeLater)(const QString&, const QString&, const QByteArray&, QObject*, Keychain::Done);
    void (*removeLater)(const QString&, const QString&, QObject*, Keychain::Done);
};
