// The entry of the PAM module: its table of functions.
#include "platform/modules/OwnerAuthenticationModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const OwnerAuthenticationModule table{{sizeof(OwnerAuthenticationModule)},
                                                 &OwnerAuthentication::canEvaluate, &OwnerAuthentication::evaluate,
                                                 &OwnerAuthentication::serviceName};
    return &table;
}
