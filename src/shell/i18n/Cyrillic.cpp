#include "shell/i18n/Cyrillic.h"

namespace Cyrillic {

// TODO: transliteration.
QString convert(const QString& text) { return text; }

} // namespace Cyrillic
