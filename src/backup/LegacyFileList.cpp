/*
 * Turns the bytes of an old backup's file list into entries, in one forward pass. A cursor hands
 * out big-endian numbers and length-prefixed strings, and each record is read to its last byte
 * before it is judged, since nothing but its own fields tells where the next one starts. Records
 * of regular files become entries; the others are read and dropped.
 */
#include "backup/LegacyFileList.h"

#include "platform/Crypto.h"

#include <QtEndian>

namespace {

class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool atEnd() const { return m_position >= m_data.size(); }
    void seek(qsizetype to) { m_position = to; }

    // One string: its bytes, nothing inside for an absent string (length 0xFFFF), or nothing
    // at all when the string is cut short.
    std::optional<std::optional<QByteArray>> string() {
        const auto length = number<quint16>();
        if (!length)
            return std::nullopt;
        // Tested before the bounds check, which would otherwise take the marker for a string of
        // 65535 bytes.
        if (*length == 0xFFFF)
            return std::optional<QByteArray>();
        if (!fits(*length))
            return std::nullopt;
        QByteArray bytes = m_data.mid(m_position, *length);
        m_position += *length;
        return std::optional(bytes);
    }

    template <typename T> std::optional<T> number() {
        if (!fits(sizeof(T)))
            return std::nullopt;
        const T value = qFromBigEndian<T>(m_data.constData() + m_position);
        m_position += sizeof(T);
        return value;
    }

    bool skip(qsizetype count) {
        if (!fits(count))
            return false;
        m_position += count;
        return true;
    }

private:
    // Compares with what is left instead of adding to the position, so a large count cannot
    // overflow. Callers pass no negative count.
    bool fits(qsizetype count) const { return count <= m_data.size() - m_position; }

    // Held by reference: the bytes must outlive the cursor.
    const QByteArray& m_data;
    qsizetype m_position = 0;
};

struct Record {
    QByteArray domain;
    QByteArray path;
    std::optional<QByteArray> key;
    quint16 mode = 0;
    quint32 mtime = 0;
    quint64 size = 0;
    quint8 protectionClass = 0;
};

// One whole record, or nothing when it is cut short.
std::optional<Record> readRecord(Reader& reader) {
    Record record;
    // Domain, path and key are strings 0, 1 and 4; strings 2 and 3 are read only to move past
    // them.
    std::optional<QByteArray> strings[5];
    for (auto& string : strings) {
        const auto read = reader.string();
        if (!read)
            return std::nullopt;
        string = *read;
    }
    record.domain = strings[0].value_or(QByteArray());
    record.path = strings[1].value_or(QByteArray());
    if (strings[4] && !strings[4]->isEmpty())
        record.key = strings[4];

    const auto mode = reader.number<quint16>();
    if (!mode || !reader.skip(8 + 4 + 4))
        return std::nullopt;
    const auto mtime = reader.number<quint32>();
    if (!mtime || !reader.skip(4 + 4))
        return std::nullopt;
    const auto size = reader.number<quint64>();
    // Each read runs only if the one before succeeded, so the single test of the last covers all
    // three.
    const auto protection = size ? reader.number<quint8>() : std::nullopt;
    const auto properties = protection ? reader.number<quint8>() : std::nullopt;
    if (!properties)
        return std::nullopt;
    // Properties are pairs of strings: a count of 3 means 6 strings to step over, or the next
    // record would be read from the wrong place.
    for (int i = 0; i < 2 * *properties; ++i) {
        if (!reader.string())
            return std::nullopt;
    }
    record.mode = *mode;
    record.mtime = *mtime;
    record.size = *size;
    record.protectionClass = *protection;
    return record;
}

} // namespace

namespace LegacyFileList {

std::optional<std::vector<BackupEntry>> parseMBDB(const QByteArray& data) {
    if (data.size() < 7 || !data.startsWith("mbdb"))
        return std::nullopt;
    std::vector<BackupEntry> entries;
    Reader reader(data);
    // The 4 magic bytes and 2 more that are not examined.
    reader.seek(6);
    while (!reader.atEnd()) {
        const std::optional<Record> record = readRecord(reader);
        if (!record)
            break;
        // The top four bits give the file type: 0x81A4 yields 0x8000 and is kept, a directory's
        // 0x41ED yields 0x4000 and is passed over.
        if ((record->mode & 0xF000) != 0x8000)
            continue;
        const QString domain = QString::fromUtf8(record->domain);
        const QString path = QString::fromUtf8(record->path);
        MBFileInfo info;
        info.size = static_cast<qint64>(record->size);
        info.protectionClass = record->protectionClass;
        info.mode = record->mode;
        info.mtime = QDateTime::fromSecsSinceEpoch(record->mtime, Qt::UTC);
        info.encKey = record->key;
        const BackupFileID fileID = BackupFileID::fromDigest(Crypto::sha1((domain + '-' + path).toUtf8()));
        entries.push_back(BackupEntry{fileID, domain, path, std::nullopt, MBFileInfoBox{info}});
    }
    return entries;
}

} // namespace LegacyFileList
