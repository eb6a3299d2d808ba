#pragma once
// The table of functions the PAM module ("pam") hands to the program.

#include "platform/ModuleLoader.h"
#include "platform/OwnerAuthentication.h"

struct OwnerAuthenticationModule : ModuleTable {
    bool (*canEvaluate)();
    Background::Job (*evaluate)(QObject*, const QString&, OwnerAuthentication::Answerer,
                     std::function<void(const OwnerAuthentication::Result&)>);
    QString (*serviceName)();
};
