/*
 * Defines the logging category under which the vault's messages are filtered.
 */
#include "vault/VaultLog.h"

Q_LOGGING_CATEGORY(lcVault, "ferrolin.vault")
