/*
 * Builds the input that the import tests read: zip archives written through libzip, HTML chat
 * pages assembled from blocks, and small helpers for folders, file times and dates. The block
 * functions return strings that htmlPage wraps and turns into UTF-8. The archive builder works in
 * two passes, first letting libzip write the file and then patching header flags in the bytes on
 * disk.
 */
#include "ImportFixtures.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <tuple>
#include <zip.h>

namespace ImportFixtures {

// The ASSERT macros return from this function only, so a caller runs on after a failure.
void makeZip(const QString& path, const QList<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const ZipEntry& entry : entries) {
        // libzip reads the buffer when it writes the archive; `entries` outlives zip_close.
        zip_source_t* source =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        ASSERT_NE(source, nullptr);
        const zip_flags_t flags = entry.utf8Flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, flags);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        // Unix keeps the file mode in the upper 16 bits of the attributes: link type 0120000 with
        // 0777 is 0xA1FF, stored as 0xA1FF0000.
        if (entry.symbolicLink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive is written here, so the patching below has to come after it.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Zip numbers are little-endian: bytes 0x2C 0x01 give 300. Going through uchar keeps bytes of
    // 0x80 and above from turning negative.
    const auto le16 = [&](qsizetype at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
    bool changed = false;
    for (const ZipEntry& entry : entries) {
        if (!entry.forcedUtf8Flag)
            continue;
        // The local header (flags at 6, name length at 26, name at 30) and the central one (flags
        // at 8, name length at 28, name at 46).
        for (const auto& [signature, flags, length, name] :
             {std::tuple{QByteArrayView("PK\x03\x04"), 6, 26, 30}, std::tuple{QByteArrayView("PK\x01\x02"), 8, 28, 46}}) {
            for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
                if (at + name > bytes.size())
                    break;
                const qsizetype size = le16(at + length);
                // The bounds test comes first, since sliced needs a range inside the array.
                // Comparing the name also passes over a signature that turns up by chance in the
                // file data.
                if (at + name + size <= bytes.size() && QByteArrayView(bytes).sliced(at + name, size) == entry.name) {
                    // The UTF-8 mark is bit 11 of the flags, 0x0800, hence 0x08 in the second
                    // byte. No length changes, so the offsets stored in the archive stay true.
                    bytes[at + flags + 1] = char(bytes[at + flags + 1] | 0x08);
                    changed = true;
                }
            }
        }
    }
    if (changed) {
        // readAll left the position at the end; the same number of bytes now goes over the old
        // ones.
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
}

// The name and the blocks go in as they are, so callers encode special characters themselves.
QByteArray htmlPage(const QString& chatName, const QStringList& blocks) {
    QString page =
        "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"/><title>Exported Data</title></head>\n"
        "<body>\n<div class=\"page_wrap\">\n";
    if (!chatName.isEmpty())
        page += "<div class=\"page_header\">\n<div class=\"content\">\n<div class=\"text bold\">\n" +
                chatName + "\n</div>\n</div>\n</div>\n";
    page += "<div class=\"page_body chat_page\">\n<div class=\"history\">\n";
    for (const QString& block : blocks)
        page += block;
    page += "</div>\n</div>\n</div>\n</body>\n</html>\n";
    return page.toUtf8();
}

QString messageBlock(const QString& date, const QString& from, const QString& text, const QString& extra,
                     bool joined) {
    // arg runs on this opening line alone, so a percent sign in a later part, as in
    // "photo%201.jpg", is not taken for a place marker.
    QString block =
        QString("<div class=\"message default clearfix%1\" id=\"message1\">\n").arg(joined ? " joined" : "");
    block += "<div class=\"body\">\n";
    if (!date.isEmpty())
        block += "<div class=\"pull_right date details\" title=\"" + date + "\">\n12:00\n</div>\n";
    if (!from.isEmpty())
        block += "<div class=\"from_name\">\n" + from + "\n</div>\n";
    block += extra;
    if (!text.isEmpty())
        block += "<div class=\"text\">\n" + text + "\n</div>\n";
    block += "</div>\n</div>\n";
    return block;
}

QString serviceBlock(const QString& text, const QString& date) {
    QString block = "<div class=\"message service\" id=\"message-1\">\n";
    if (!date.isEmpty())
        block += "<div class=\"pull_right date details\" title=\"" + date + "\"></div>\n";
    block += "<div class=\"body details\">\n" + text + "\n</div>\n</div>\n";
    return block;
}

QStringList zipFolders() {
    return QDir(Paths::temporary()).entryList({"Ferrolin-zip-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Times are cut to whole seconds, and the access time is set along with the modification time.
void setModified(const QString& path, const QDateTime& when) {
    const qint64 seconds = when.toSecsSinceEpoch();
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

QDateTime local(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace ImportFixtures
