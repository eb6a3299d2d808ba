#pragma once
// The name a phone's owner gave it ("iPhone de Marie"), as libgphoto2 shows it in a camera's
// configuration tree: the PTP property DeviceFriendlyName (0xD402), which the PTP driver names
// "devicename" in its status section, or "d402" among the properties it has no name for.

#include <QString>

#include <gphoto2/gphoto2-widget.h>

namespace Gphoto2DeviceName {

// The device's own name found in `config` (may be null), else `model`.
QString pick(CameraWidget* config, const QString& model);

} // namespace Gphoto2DeviceName
