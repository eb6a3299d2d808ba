#pragma once
// The table of the update check's network module ("update-fetch").

#include "platform/ModuleLoader.h"
#include "shell/UpdateFetch.h"

struct UpdateFetchModule : ModuleTable {
    void (*get)(const QUrl& address, qint64 maximumBody, UpdateFetch::Done done);
};
