// The reduced-motion setting, read through GSettings: GNOME's "enable-animations" key of
// "org.gnome.desktop.interface", which GTK and most desktops follow. Once the settings are opened,
// a look-up in the local settings database, no process and no bus call, so it is cheap enough to
// read whenever an animation is about to start.

// GIO before anything of Qt: its headers use "signals" as a field name, which Qt defines as a
// keyword.
#include <gio/gio.h>

#include "platform/SystemSettings.h"

namespace {

// The desktop's interface settings, opened once; null when the schema is not installed
// (opening an unknown schema would abort the program, so it is looked up first).
GSettings* interfaceSettings() {
    static GSettings* const settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema)
            return nullptr;
        const bool hasKey = g_settings_schema_has_key(schema, "enable-animations");
        g_settings_schema_unref(schema);
        return hasKey ? g_settings_new("org.gnome.desktop.interface") : nullptr;
    }();
    return settings;
}

} // namespace

namespace SystemSettings {

bool reducedMotion() {
    GSettings* settings = interfaceSettings();
    return settings && !g_settings_get_boolean(settings, "enable-animations");
}

} // namespace SystemSettings
