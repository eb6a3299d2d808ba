#pragma once
// The table of the Wi-Fi file server's module ("transfer-server"), which holds LocalFileServer
// and everything it maps of Qt Network.

#include "platform/ModuleLoader.h"
#include "transfer/FileServer.h"

struct FileServerModule : ModuleTable {
    // A new server owned by `parent`, wording its texts with `translate`.
    FileServer* (*create)(QObject* parent, FileServer::Translate translate);
};
