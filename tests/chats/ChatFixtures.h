#pragma once
// Chat databases built by the tests: an SQLite file with statements run one after another, the
// tables of each Messages layout (only what the readers query), and archived message bodies.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

class FixtureDatabase {
public:
    explicit FixtureDatabase(const QString& path);
    ~FixtureDatabase();
    FixtureDatabase(const FixtureDatabase&) = delete;
    FixtureDatabase& operator=(const FixtureDatabase&) = delete;

    // Runs one or more statements; a failure fails the current test.
    void exec(const QString& sql);
    // Runs one statement with values bound in order (QByteArray as a blob, QString as text,
    // integers as integers, a null QVariant as NULL).
    void run(const QString& sql, const QVariantList& values);

    sqlite3* handle() const { return m_db; }
    void close();

private:
    sqlite3* m_db = nullptr;
};

namespace ChatFixtures {

// The current Messages layout.
extern const char* const messagesSchema;

// An archived attributed string around `text`: the class name, five bytes, then the length as
// one byte (`lengthForm` 1), as 0x81 and 16 bits (3) or as 0x82 and 32 bits (5).
QByteArray attributedBody(const QByteArray& text, int lengthForm);

// SHA-256 of a file's bytes, or empty when it is missing: to show that a source stayed unchanged.
QByteArray fileDigest(const QString& path);

// The "Ferrolin-chatdb-" folders currently in the private temporary folder.
QStringList copyFolders();

} // namespace ChatFixtures
