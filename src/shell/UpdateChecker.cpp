#include "shell/UpdateChecker.h"

namespace UpdateChecker {

std::function<QString()> languageCode;

void startIfNeeded() {}

} // namespace UpdateChecker
