#include "shell/look/Motion.h"

#include "platform/SystemSettings.h"

namespace {

std::optional<bool>& testAnswer() {
    static std::optional<bool> answer;
    return answer;
}

} // namespace

namespace Motion {

bool reduced() {
    if (testAnswer())
        return *testAnswer();
    return SystemSettings::reducedMotion();
}

void setReducedForTesting(std::optional<bool> reduced) {
    testAnswer() = reduced;
}

} // namespace Motion
