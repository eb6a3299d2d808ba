#pragma once
// Serbian Latin text to Serbian Cyrillic, word by word, keeping product names and a few
// technical words in Latin letters. Cyrillic Serbian has no table of its own: its texts are
// the Serbian Latin entries passed through convert().

#include <QString>

namespace Cyrillic {

// The Cyrillic form of a Serbian Latin text. What a user types or recognises as written stays
// whole in Latin: an ASCII run mixing letters and digits ("idevicebackup2"), holding a dot, slash
// or underscore ("result.json"), or naming a library package ("libimobiledevice-utils"). Words are runs of
// letters (any script), "%", "@" and "$"; everything else separates them and is kept as written. A word on
// the keep-list (compared in lower case) or holding "%" or "@" stays as written; any other word is
// transliterated letter by letter, "lj", "nj" and "dž" first, keeping each letter's case.
// Letters outside the Serbian alphabet (q, w, x, y, Cyrillic, ...) are kept. The text is
// taken in NFC form and walked by user-perceived characters. Safe from any thread.
QString convert(const QString& text);

} // namespace Cyrillic
