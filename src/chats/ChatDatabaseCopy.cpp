#include "chats/ChatDatabaseCopy.h"

#include "chats/ChatsLog.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/SqliteGuard.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies `source` to the new private file `target`. A source that cannot be read is a matter of
// access; a copy that cannot be written (a full disk) is the file system's.
std::optional<ConversationError> copyFile(const QByteArray& source, const QString& target,
                                          const std::atomic_bool* stop) {
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return ConversationError::noAccess(systemText(errno));
    const auto closeInput = qScopeGuard([in] { ::close(in); });
    auto out = PrivateFile::create(target);
    if (!out)
        return ConversationError::fileSystem(out.error().text());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (Background::stopped(stop))
            return ConversationError::stopped(); // the partial copy goes with `out`
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ConversationError::noAccess(systemText(errno));
        }
        if (auto written = out->write(QByteArrayView(buffer.constData(), got)); !written)
            return ConversationError::fileSystem(written.error().text());
    }
    if (auto closed = out->close(); !closed)
        return ConversationError::fileSystem(closed.error().text());
    return std::nullopt;
}

bool isRegularFile(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A fresh folder "Ferrolin-chatdb-<UUID>" made with exclusive creation, private to the user.
std::expected<QString, ConversationError> makeFolder() {
    const QString temporary = Paths::temporary();
    if (temporary.isEmpty())
        return std::unexpected(ConversationError::fileSystem(systemText(EACCES)));
    for (int attempt = 0;; ++attempt) {
        const QString name =
            "Ferrolin-chatdb-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString folder = QDir(temporary).filePath(name);
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
            return folder;
        if (errno != EEXIST || attempt == 8)
            return std::unexpected(ConversationError::fileSystem(systemText(errno)));
    }
}

// The database paths of the shared copies alive, which open() reads where they are.
QMutex sharedMutex;
QSet<QString>& sharedPaths() {
    static QSet<QString> paths;
    return paths;
}

bool isShared(const QString& database) {
    const QMutexLocker lock(&sharedMutex);
    return sharedPaths().contains(database);
}

// The file may come from a backup, so it is opened as outside data; a bound its schema meets
// already is named.
std::expected<sqlite3*, ConversationError> openConnection(const QString& database) {
    std::optional<OutsideBound> refused;
    if (sqlite3* db = SqliteGuard::openOutside(QFile::encodeName(database), SQLITE_OPEN_READWRITE, &refused))
        return db;
    return std::unexpected(refused ? ConversationError::refused(*refused) : ConversationError::unreadable());
}

void removeFolder(const QString& folder) {
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

} // namespace

std::expected<ChatDatabaseCopy, ConversationError> ChatDatabaseCopy::open(const QString& source,
                                                                         const std::atomic_bool* stop) {
    if (isShared(source))
        return openInPlace(source);
    const QByteArray sourcePath = QFile::encodeName(source);
    struct stat info {};
    if (::stat(sourcePath.constData(), &info) != 0) {
        const int error = errno;
        // Something is there (a dangling link, say) but it does not lead to a file.
        if (::lstat(sourcePath.constData(), &info) == 0)
            return std::unexpected(ConversationError::unreadable());
        return std::unexpected(ConversationError::noAccess(systemText(error)));
    }
    // A folder, a pipe or a device is no database; opening a pipe could also block for ever.
    if (!S_ISREG(info.st_mode))
        return std::unexpected(ConversationError::unreadable());

    auto folder = makeFolder();
    if (!folder)
        return std::unexpected(folder.error());
    ChatDatabaseCopy copy(*folder); // from here on the folder goes away with `copy`

    const QString database = copy.databasePath();
    if (const auto failed = copyFile(sourcePath, database, stop))
        return std::unexpected(*failed);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray companion = sourcePath + suffix;
        // A companion that cannot be copied is left out: the database is then read without it.
        if (isRegularFile(companion) && copyFile(companion, database + suffix, stop))
            qCWarning(lcChats) << "Reading the database without its companion" << suffix;
    }
    if (Background::stopped(stop))
        return std::unexpected(ConversationError::stopped());

    const auto connection = openConnection(database);
    if (!connection)
        return std::unexpected(connection.error());
    copy.m_connection = *connection;
    return copy;
}

std::expected<ChatDatabaseCopy, ConversationError> ChatDatabaseCopy::openInPlace(const QString& database) {
    ChatDatabaseCopy copy{QString()};
    const auto connection = openConnection(database);
    if (!connection)
        return std::unexpected(connection.error());
    copy.m_connection = *connection;
    return copy;
}

std::expected<std::shared_ptr<const ChatDatabaseCopy>, ConversationError>
ChatDatabaseCopy::share(const QString& source, const std::atomic_bool* stop) {
    auto copy = open(source, stop);
    if (!copy)
        return std::unexpected(copy.error());
    auto shared = std::make_shared<ChatDatabaseCopy>(std::move(*copy));
    shared->m_shared = true;
    const QMutexLocker lock(&sharedMutex);
    sharedPaths().insert(shared->databasePath());
    return shared;
}

QString ChatDatabaseCopy::databasePath() const {
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(QStringLiteral("chat.db"));
}

ChatDatabaseCopy::ChatDatabaseCopy(ChatDatabaseCopy&& other) noexcept
    : m_folder(std::exchange(other.m_folder, QString())),
      m_connection(std::exchange(other.m_connection, nullptr)), m_shared(std::exchange(other.m_shared, false)) {}

ChatDatabaseCopy::~ChatDatabaseCopy() {
    if (m_shared) {
        const QMutexLocker lock(&sharedMutex);
        sharedPaths().remove(databasePath());
    }
    if (m_connection)
        sqlite3_close_v2(m_connection);
    removeFolder(m_folder);
}
