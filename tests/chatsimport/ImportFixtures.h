#pragma once
// Exports built by the tests: zip archives written with libzip entry by entry (links, raw names
// and unflagged encodings included), Telegram HTML pages, and small helpers around them.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct ZipEntry {
    QByteArray name; // as stored
    QByteArray data; // contents, or the target of a link
    bool symbolicLink = false;
    bool utf8Flag = true; // false stores the name unflagged, as CP437
    // Flagged as UTF-8 in its headers once written, whatever the name's bytes: libzip would not
    // write the flag on a name it does not take for UTF-8, other tools do.
    bool forcedUtf8Flag = false;
};

namespace ImportFixtures {

// Writes a new zip archive; a failure fails the current test.
void makeZip(const QString& path, const QList<ZipEntry>& entries);

// A Telegram HTML page: the header with the chat's name (none when empty), then the blocks.
QByteArray htmlPage(const QString& chatName, const QStringList& blocks);

// A message block. Empty parts are left out.
QString messageBlock(const QString& date, const QString& from, const QString& text, const QString& extra = {},
                     bool joined = false);
QString serviceBlock(const QString& text, const QString& date = {});

// The "Ferrolin-zip-" folders currently in the private temporary folder.
QStringList zipFolders();

// Sets a file's or folder's modification time.
void setModified(const QString& path, const QDateTime& when);

// A local date and time.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace ImportFixtures
