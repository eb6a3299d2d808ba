/*
 * Tries the known property names in order and returns the first text value that is not blank once
 * trimmed, else the model.
 */
#include "platform/linux/Gphoto2DeviceName.h"

#include <gphoto2/gphoto2-result.h>

namespace Gphoto2DeviceName {

QString pick(CameraWidget* config, const QString& model) {
    if (!config)
        return model;
    // The names under which drivers have shown the property, searched through the whole tree.
    for (const char* name : {"devicefriendlyname", "devicename", "d402"}) {
        CameraWidget* child = nullptr;
        CameraWidgetType type{};
        // The type is checked before the value is read: libgphoto2 writes through an untyped
        // pointer, and a toggle or range would store a number there.
        if (gp_widget_get_child_by_name(config, name, &child) < GP_OK || gp_widget_get_type(child, &type) < GP_OK ||
            type != GP_WIDGET_TEXT)
            continue;
        const char* value = nullptr;
        if (gp_widget_get_value(child, &value) < GP_OK || !value)
            continue;
        const QString own = QString::fromUtf8(value).trimmed();
        if (!own.isEmpty())
            return own;
    }
    return model;
}

} // namespace Gphoto2DeviceName
