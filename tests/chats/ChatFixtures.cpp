/*
 * Builds SQLite files for the tests and the byte strings some of their columns hold. A fixture
 * object owns one connection from construction until close or destruction, and every statement
 * goes through it. SQL errors are added as non-fatal test failures, so a test runs on after one.
 * The free functions keep no state: they encode a message body, hash a file or list leftover copy
 * folders.
 */
#include "ChatFixtures.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

FixtureDatabase::FixtureDatabase(const QString& path) {
    // SQLite normally hands back a handle even when opening fails, and it must still be closed, so
    // m_db is kept and the destructor releases it.
    if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
        ADD_FAILURE() << "cannot create " << path.toStdString();
}

FixtureDatabase::~FixtureDatabase() {
    close();
}

void FixtureDatabase::close() {
    if (m_db)
        sqlite3_close(m_db);
    // Clearing the pointer lets a test close early and the destructor run later without closing
    // the same handle twice.
    m_db = nullptr;
}

void FixtureDatabase::exec(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << (error ? error : "?") << " in " << sql.toStdString();
    // sqlite3_free accepts null, so the path without an error needs no branch.
    sqlite3_free(error);
}

void FixtureDatabase::run(const QString& sql, const QVariantList& values) {
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of the string is compiled here; several statements need exec.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
        return;
    }
    // SQLite numbers its parameters from 1 and the list from 0, hence i + 1 in each bind.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        if (value.isNull())
            sqlite3_bind_null(statement, i + 1);
        else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local bytes are
            // gone before sqlite3_step runs.
            sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::Double)
            sqlite3_bind_double(statement, i + 1, value.toDouble());
        else
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
    }
    if (sqlite3_step(statement) != SQLITE_DONE)
        ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
    // An unfinalized statement would make sqlite3_close refuse to close the connection.
    sqlite3_finalize(statement);
}

namespace ChatFixtures {

const char* const messagesSchema = R"(
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, chat_identifier TEXT, display_name TEXT);
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT);
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT, attributedBody BLOB, date INTEGER,
  is_from_me INTEGER, handle_id INTEGER, cache_has_attachments INTEGER, associated_message_type INTEGER);
CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, transfer_name TEXT);
CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);
)";

QByteArray attributedBody(const QByteArray& text, int lengthForm) {
    static const char prefix[] = "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x12NSAttributedString"
                                 "\x00\x84\x84\x08NSObject\x00\x85\x92\x84\x84\x84\x08";
    // The explicit size keeps the zero bytes inside the prefix and drops only the terminator of
    // the literal.
    QByteArray body(prefix, sizeof(prefix) - 1);
    body += "NSString";
    body += QByteArray("\x01\x94\x84\x01+", 5);
    const auto size = quint32(text.size());
    if (lengthForm == 1) {
        body += char(size);
    } else if (lengthForm == 3) {
        body += char(0x81);
        // Low byte first: a length of 300 (0x012C) is written as 81 2C 01. Sizes above 65,535 do
        // not fit this form.
        body += char(size & 0xff);
        body += char(size >> 8);
    } else {
        body += char(0x82);
        for (int shift = 0; shift < 32; shift += 8)
            body += char((size >> shift) & 0xff);
    }
    body += text;
    body += QByteArray("\x86\x84\x02iI\x01", 6);
    return body;
}

QByteArray fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

QStringList copyFolders() {
    return QDir(Paths::temporary())
        .entryList({"Ferrolin-chatdb-*"}, QDir::Dirs | QDir::Hidden | QDir::System);
}

} // namespace ChatFixtures
