#pragma once
// File names as texts, for every byte a name may hold. A Linux name is bytes, most often UTF-8;
// an old archive or another system may leave names that are not ("caf\xe9.txt" in Latin-1). Qt's
// own conversion turns each such byte into U+FFFD, which no longer reaches the file; here each one
// becomes a stand-in of a private-use block, so that encode(decode(bytes)) gives the bytes back
// and the walkers, copiers and archivers of the program handle every file they list.
//
// Valid UTF-8 decodes as QFile::decodeName decodes it, and a text without stand-ins encodes as
// QFile::encodeName encodes it. Qt's file classes (QFile, QFileInfo, QDir) do not know the
// stand-ins: a path holding one is reached through the calls of platform/ that take paths.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

class QFile;

namespace FileNames {

// The text of a name or path as the file system stores it.
QString decode(QByteArrayView bytes);
// The bytes of a name or path for the file system's calls.
QByteArray encode(QStringView text);

// The local path a "file:" URL names, by its bytes: a file manager writes a name that is not
// UTF-8 as its bytes percent-encoded, which come back here as stand-ins (QUrl::toLocalFile turns
// them into U+FFFD, which reaches no file). Every dropped or chosen URL becomes a path through
// here. Empty for a URL that is not a local file.
QString pathOf(const QUrl& url);
// The "file:" URL of a path, its stand-ins written as the bytes they stand for, so that another
// program (the file manager, a mail program, the clipboard's reader) reaches the file and
// pathOf() gives the path back. Every URL the program makes of a path is made here.
QUrl urlOf(const QString& path);

// Opens `file`, whose fileName() is a path as decode() gives it, for reading by the path's bytes,
// so that readers built on QFile open a name that is not UTF-8 like any other. False, with the
// file's error set, when it cannot be opened.
[[nodiscard]] bool openForReading(QFile& file);

// True when the text holds a stand-in for a byte that is not UTF-8: Qt's file classes cannot
// reach that path.
bool hasRawBytes(QStringView text);
// The text to show: each stand-in as U+FFFD, the character that tells a reader a byte was not
// text.
QString shown(QStringView text);

// The longest name, in bytes, that Linux file systems take.
inline constexpr qsizetype longestName = 255;

// How a limit on a name counts it: in the bytes the file system stores, or in the characters a
// reader sees (grapheme clusters: a letter with its combining accents, a whole emoji sequence, a
// flag, a Hangul syllable of jamo).
enum class Count { bytes, characters };

// `base` followed by `end` (a number, an extension), the base shortened at its end, one character
// a reader sees at a time, until the name holds at most `limit` bytes (or characters): what every
// name cut for its place goes through (a copy's number, an archive's ".zip", a title made a
// name), so that a source under the longest name still gets one, and no cut leaves an accent
// without its letter or half an emoji. An `end` that is itself longer than `limit` comes back
// alone.
QString fitted(QStringView base, QStringView end, qsizetype limit = longestName, Count count = Count::bytes);

// `name` with `suffix` (a number, or nothing) put before its extension, what follows its last dot
// (a leading dot makes none), and the part before shortened as fitted() does until the name holds
// at most `limit` bytes; an extension that leaves no room goes with the rest, the suffix then
// after the shortened name. What a name numbered or cut for its place goes through, so that it
// keeps the extension its file is opened by.
QString withSuffix(QStringView name, QStringView suffix, qsizetype limit = longestName);

// The name a shown text gives a file or folder: the no-break spaces typography sets in a text
// (U+00A0 before a French colon or inside « », U+202F) become ordinary spaces, so that a name made
// from "WhatsApp : Bob" reads, types and sorts as it always has. Every name made from a text
// of the interface goes through here.
QString fromShownText(QStringView text);

// A hidden name for a file being written beside its target until it takes the target's name:
// ".ferrolin-<16 hex>.part", 31 bytes whatever the target's own name, so that a target under the
// longest name a file system allows has room for its working name too.
QString partialName();

} // namespace FileNames
