// The program's side of the reduced-motion setting: the settings library (GIO, with its
// settings back-ends) is a module, loaded by the first read. Without the module the desktop
// never asks for reduced motion.
#include "platform/modules/ReducedMotionModule.h"

namespace SystemSettings {

namespace {

const ModuleLoader::Module<ReducedMotionModule> settings(QStringLiteral("motion"));

} // namespace

bool reducedMotion() {
    return settings.call(&ReducedMotionModule::reducedMotion, false);
}

} // namespace SystemSettings
