#pragma once
// Font files read by every thread through one mapping. Qt gives each thread that lays text out a
// font engine of its own for each face, and each opens the face's file anew, mapped whole: the
// pages each one reads count again in the program's resident size for each mapping. A Chinese,
// Japanese and Korean collection of 19 MB read by four layout threads and the thread that writes
// the PDF counted 72 MB over 12 mappings for 100,000 messages of mixed scripts; mapped once it
// counts what was read of it once, 16 MB. Files of a few hundred kilobytes add up the same way:
// the faces of six scripts of a few hundred kilobytes each counted 5.5 MB over six mappings of
// each, 1.1 MB over one. A shared file is given to Qt's font database as an
// application font made of that mapping, in place of the system's copy of the same faces, so the
// same glyphs are drawn and measured; it stays mapped for the rest of the program, the faces Qt
// made of it pointing into it.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace SharedFontFiles {

// Shares the files that the text engine takes the characters of `sample` from in a font of
// `families` (bold when `bold`): one character of each script is enough. Each file is shared once
// for the program; the text laid out before keeps the faces it had.
// Safe on any thread, before the text is laid out.
void share(const QStringList& families, bool bold, QStringView sample);

// The whole of the font file at `path` when it is shared.
std::optional<QByteArrayView> mapped(const QByteArray& path);

} // namespace SharedFontFiles
