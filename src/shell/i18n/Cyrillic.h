#pragma once
// Serbian Latin text to Serbian Cyrillic, word by word, keeping product names and a few
// technical words in Latin letters.

#include <QString>

namespace Cyrillic {

QString convert(const QString& text);

} // namespace Cyrillic
