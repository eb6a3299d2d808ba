// GIO before Qt: its headers use "signals" as a field name, which Qt defines as a keyword.
#include <gio/gio.h>

#include "platform/SystemSettings.h"

#include <gtest/gtest.h>

namespace {

// The desktop's animation switch, written through GSettings' in-memory store, is what the
// program reads as reduced motion.
TEST(SystemSettings, ReducedMotionFollowsTheDesktopsAnimationSwitch) {
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    if (!schema)
        GTEST_SKIP() << "the desktop's interface settings are not installed here";
    g_settings_schema_unref(schema);
    GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
    for (const bool animations : {false, true, false}) {
        ASSERT_TRUE(g_settings_set_boolean(desktop, "enable-animations", animations));
        EXPECT_EQ(SystemSettings::reducedMotion(), !animations);
    }
    g_settings_reset(desktop, "enable-animations");
    g_object_unref(desktop);
}

} // namespace
