#pragma once
// Where a text holds emoji sequences, each drawn as one picture by the colour emoji font, and the
// script the text engine lays such a sequence out in.

#include <QChar>
#include <QList>
#include <QStringView>

#include <utility>

namespace EmojiSequences {

// The stretches of `text` that are emoji sequences, as starts and lengths: a flag of two regional
// letters, or a character followed by skin tones, tags, U+FE0F (the emoji form asked) or a keycap's
// frame, and by more such characters each after a zero-width joiner; when the first is a symbol or
// the emoji form is asked, and the text form (U+FE0E) is not.
QList<std::pair<int, int>> find(QStringView text);

// The script the text engine gives the characters common to scripts (an emoji sequence) at
// `position` of `text`: that of the last letter of a script before them, a mark taking the script
// of its letter; with none, that of the first one after them.
QChar::Script commonScript(QStringView text, qsizetype position);

} // namespace EmojiSequences
