// The entry of the camera module: its table of functions.
#include "platform/modules/CameraDevicesModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const CameraDevicesModule table{{sizeof(CameraDevicesModule)},
                                           &Gphoto2Camera::detect,
                                           &Gphoto2Camera::session,
                                           &Gphoto2Camera::disconnected,
                                           &Gphoto2Camera::cancelled};
    return &table;
}
