#include "vault/VaultModel.h"

#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/OwnerAuthentication.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/Workspace.h"
#include "i18n/FileErrorText.h"
#include "i18n/Localizer.h"
#include "vault/VaultLog.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace {

QString joined(const QString& first, const QString& second) {
    return first + QLatin1Char(' ') + second;
}

// The system's reason for a failure in the interface's language, when it is one a user can act
// on (a full disk, a refused folder or name, a link); nothing otherwise (the log has the system's
// words).
QString causeOf(const VaultCrypto::Error& error) {
    if (error.kind != VaultCrypto::Error::Kind::fileSystem && !error.is(VaultCrypto::Failure::io))
        return {};
    switch (error.code) {
    case ELOOP:
        return Localizer::text(
            "Un lien ne va pas dans le coffre\u00a0: choisis le fichier vers lequel il mène.");
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENAMETOOLONG:
    case EILSEQ:
        return FileErrorText::sentence(FileError{error.code});
    default:
        return {};
    }
}

// A failure's message followed by its cause: the file system's when it gave one (a full disk, a
// folder that cannot be written), so it never reads as a damaged file; a vault file that does not
// open whole (cut, altered, not of the recorded size) says so, and that it stays in the vault.
QString withReason(const QString& message, const VaultCrypto::Error& error) {
    qCWarning(lcVault) << message << error.detail;
    const bool damaged = error.kind == VaultCrypto::Error::Kind::authentication ||
                         error.is(VaultCrypto::Failure::format) || error.is(VaultCrypto::Failure::verify);
    const QString cause =
        damaged ? Localizer::text("Le fichier chiffré est incomplet ou abîmé\u00a0: il reste dans le coffre.")
                : causeOf(error);
    return cause.isEmpty() ? message : joined(message, cause);
}

// Each different cause of the refusals once, in the order they came.
QStringList causesOf(const QList<VaultCrypto::NotAdded>& refused) {
    QStringList causes;
    for (const VaultCrypto::NotAdded& one : refused)
        if (const QString cause = causeOf(one.error); !cause.isEmpty() && !causes.contains(cause))
            causes << cause;
    return causes;
}

// The names of files as a list to read.
QString namesOf(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << FileNames::shown(path.section(QLatin1Char('/'), -1));
    return names.join(QStringLiteral(", "));
}

// The map of file names to folders that an older version left in ".origines.json".
QHash<QString, QString> readOrigins(const QString& path) {
    QHash<QString, QString> origins;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return origins;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            origins.insert(it.key(), it.value().toString());
    return origins;
}

void wipe(std::optional<QByteArray>& key) {
    if (key) {
        key->fill('\0');
        key.reset();
    }
}

} // namespace

VaultModel::VaultModel(QObject* parent) : QObject(parent) {
    m_folder = Paths::appSubfolder(QStringLiteral("Coffre"));
    m_indexFile = QDir(m_folder).filePath(QStringLiteral("index.frv"));
    m_legacyOrigins = QDir(m_folder).filePath(QStringLiteral(".origines.json"));
    // Without a private scratch folder there is no place for open copies: open() says so.
    if (const QString scratch = Paths::temporary(); !scratch.isEmpty())
        m_openRoot = QDir(scratch).filePath(QStringLiteral("Ferrolin-coffre-ouvert"));
    QDir().mkpath(m_folder);
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!m_openRoot.isEmpty())
        QDir(m_openRoot).removeRecursively();
}

VaultModel::~VaultModel() {
    wipe(m_key);
}

void VaultModel::setMessage(std::optional<QString> text, Tone tone) {
    m_messageText = std::move(text);
    m_messageFailed = m_messageText && tone == Tone::failure;
}

void VaultModel::unlock() {
    if (isUnlocked() || m_authenticating)
        return;
    setMessage(std::nullopt);
    m_authenticating = true;
    emit changed();
    if (!OwnerAuthentication::canEvaluate()) {
        m_authenticating = false;
        setMessage(Localizer::text("Authentification annulée ou échouée."));
        emit changed();
        return;
    }
    // The questions reach the model only while it lives; the reply it keeps cancels the question
    // when the model goes unanswered.
    m_jobs.keep(OwnerAuthentication::evaluate(
        this, Localizer::text("Déverrouiller le coffre de Ferrolin"),
        [this](const OwnerAuthentication::Prompt& question, OwnerAuthentication::Reply answer) {
            if (m_released)
                return answer(std::nullopt);
            answerPrompt(std::nullopt); // a question left open is over once the next one comes
            m_prompt = question;
            m_reply = std::move(answer);
            emit promptRequested(question);
        },
        [this](const OwnerAuthentication::Result& result) {
            if (result.outcome == OwnerAuthentication::Outcome::success && !m_released) {
                // Still authenticating until the keyring has given the key.
                fetchKey();
                return;
            }
            // What the system said (an expired account, too many attempts) follows the program's words.
            if (result.outcome != OwnerAuthentication::Outcome::success)
                setMessage((QStringList{Localizer::text("Authentification annulée ou échouée.")} + result.notes)
                               .join(QLatin1Char(' ')));
            endUnlock();
        }));
}

void VaultModel::answerPrompt(std::optional<QString> answer) {
    if (!m_reply)
        return;
    const OwnerAuthentication::Reply waiting = std::move(*m_reply);
    m_reply.reset();
    m_prompt.reset();
    waiting(std::move(answer));
}

void VaultModel::endUnlock() {
    answerPrompt(std::nullopt);
    m_authenticating = false;
    if (m_released) {
        // The page went while the owner was asked: nothing is unlocked for no one.
        wipe(m_key);
        deleteLater();
        return;
    }
    emit changed();
}

void VaultModel::fetchKey() {
    const QStringList names =
        QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const bool hasEncryptedFiles = std::any_of(
        names.begin(), names.end(), [](const QString& name) { return name.endsWith(QLatin1String(".frv")); });
    VaultCrypto::loadKey(this, [this, hasEncryptedFiles](std::optional<QByteArray> found) {
        // While encrypted files exist a new key is never made: it would not open them.
        if (found || hasEncryptedFiles || m_released)
            return finishUnlock(std::move(found), hasEncryptedFiles);
        VaultCrypto::createKey(this, [this](std::optional<QByteArray> made) { finishUnlock(std::move(made), false); });
    });
}

void VaultModel::finishUnlock(std::optional<QByteArray> found, bool hasEncryptedFiles) {
    const auto end = qScopeGuard([this] { endUnlock(); });
    if (m_released)
        return;
    if (!found) {
        setMessage(hasEncryptedFiles ? Localizer::text("La clé du coffre est introuvable dans le trousseau "
                                                       "de ta session\u00a0: les fichiers ne peuvent pas "
                                                       "être ouverts.")
                                     : Localizer::text("Impossible de créer la clé du coffre."));
        return;
    }
    m_key = std::move(found);
    // Decrypted copies an interrupted take-out or opening left, wherever they were being written.
    if (const int removed = VaultCrypto::removeUnfinishedCopies(m_folder); removed > 0)
        qCInfo(lcVault) << "Removed" << removed << "unfinished decrypted copies of an interrupted run";
    // What interrupted adds left: finished when the index lists it, removed otherwise. Nothing is
    // removed while the index cannot be read.
    if (const auto stored = VaultCrypto::loadIndex(m_indexFile, *m_key)) {
        if (const int removed = VaultCrypto::tidy(*stored, m_folder); removed > 0)
            qCInfo(lcVault) << "Removed" << removed << "unfinished files of interrupted adds";
    }
    migrateLegacy();
    refresh();
}

void VaultModel::migrateLegacy() {
    if (!m_key || m_busy)
        return;
    const QDir dir(m_folder);
    if (!dir.exists())
        return;
    // Listed by the names' own bytes: a legacy file whose name is not UTF-8 is protected too.
    QList<FileStatus::Named> entries = FileStatus::entries(dir.absolutePath());
    std::sort(entries.begin(), entries.end(),
              [](const FileStatus::Named& a, const FileStatus::Named& b) { return a.name < b.name; });
    QStringList plain;
    for (const FileStatus::Named& entry : entries)
        if (!entry.name.startsWith(u'.') && entry.status.kind != FileStatus::Kind::other &&
            QFileInfo(entry.name).suffix() != QLatin1String("frv"))
            plain << dir.absolutePath() + u'/' + entry.name;
    if (plain.isEmpty())
        return;
    // Encrypting them may take long: it runs in the background like an add, and the page shows
    // the vault busy meanwhile. Stopped (the page went), the files not begun stay plain for the
    // next unlock, and the pending ones are tidied then.
    m_busy = true;
    emit changed();
    m_jobs.run(
        this,
        [plain, vault = m_folder, secret = *m_key,
         originsFile = m_legacyOrigins](const Background::Stop& stop) {
            VaultCrypto::AddResult result = VaultCrypto::addFiles(plain, vault, secret, &stop.flag());
            const QHash<QString, QString> origins = readOrigins(originsFile);
            for (VaultCrypto::Added& added : result.done) {
                const QString name = QFileInfo(added.source).fileName();
                added.entry.origin =
                    origins.contains(name) ? std::optional<QString>(origins.value(name)) : std::nullopt;
            }
            return result;
        },
        [this](VaultCrypto::AddResult result) {
            const auto committed =
                result.done.isEmpty() ? std::optional<Committed>(Committed{}) : commit(result.done);
            if (!committed) {
                discard(result.done);
                setMessage(Localizer::text("Impossible de protéger les anciens fichiers du coffre."));
            } else if (const QStringList notes = stillInClear(*committed); !notes.isEmpty()) {
                setMessage(notes.join(QLatin1Char(' ')), Tone::success);
            }
            endOperation();
            refresh();
        });
}

QStringList VaultModel::stillInClear(const Committed& committed) {
    const auto sentence = [](const char* key, const QStringList& sources) {
        return Localizer::plural(key, sources.size(), {countString(sources.size()), namesOf(sources)});
    };
    QStringList sentences;
    if (!committed.stayed.isEmpty())
        sentences << sentence("one:%@ original n'a pas pu aller à la Corbeille et est toujours à sa "
                              "place\u00a0: %@|other:%@ originaux n'ont pas pu aller à la Corbeille et sont "
                              "toujours à leur place\u00a0: %@",
                              committed.stayed);
    if (!committed.changed.isEmpty())
        sentences << sentence("one:%@ fichier a changé après sa lecture et est resté à sa place (le coffre "
                              "garde la version lue)\u00a0: %@|other:%@ fichiers ont changé après leur "
                              "lecture et sont restés à leur place (le coffre garde la version lue)\u00a0: "
                              "%@",
                              committed.changed);
    if (!committed.linked.isEmpty())
        sentences << sentence(
            "one:%@ fichier a un autre nom sur le disque, qui garde son contenu en clair\u00a0: "
            "%@|other:%@ fichiers ont un autre nom sur le disque, qui garde leur contenu en "
            "clair\u00a0: %@",
            committed.linked);
    return sentences;
}

std::optional<VaultModel::Committed> VaultModel::commit(const QList<VaultCrypto::Added>& batch) {
    if (!m_key)
        return std::nullopt;
    auto stored = VaultCrypto::loadIndex(m_indexFile, *m_key);
    if (!stored)
        return std::nullopt;
    for (const VaultCrypto::Added& added : batch)
        stored->append(added.entry);
    if (!VaultCrypto::saveIndex(*stored, m_indexFile, *m_key))
        return std::nullopt;
    // Listed now, the verified copies take their real names; one that cannot is finished at the
    // next unlock.
    if (!VaultCrypto::settle(batch, m_folder))
        qCWarning(lcVault) << "Some added files keep their pending names until the next unlock";
    // Only now that the index lists their verified copies do the originals go to the Trash, each
    // only while its name still holds the file that was read, as it was read: a file replaced or
    // edited since is not what the vault holds. One that cannot go (a read-only or shared folder)
    // stays where it was. The page names both, and the files whose other names keep the plaintext.
    Committed committed;
    Trash::Batch trash;
    for (const VaultCrypto::Added& added : batch) {
        if (!VaultCrypto::unchanged(added)) {
            qCWarning(lcVault) << "An original changed after it was read: it stays in place";
            committed.changed << added.source;
        } else if (const auto trashed = trash.move(added.source); !trashed) {
            qCWarning(lcVault) << "An original stays in place, the Trash refused it:" << trashed.error();
            committed.stayed << added.source;
        } else if (added.identity.links > 1) {
            committed.linked << added.source;
        }
    }
    return committed;
}

void VaultModel::discard(const QList<VaultCrypto::Added>& batch) {
    for (const VaultCrypto::Added& added : batch)
        QFile::remove(VaultCrypto::pendingFileOf(added.entry, m_folder));
}

void VaultModel::refresh() {
    if (!m_key) {
        m_entries.clear();
        emit changed();
        return;
    }
    const auto stored = VaultCrypto::loadIndex(m_indexFile, *m_key);
    if (!stored) {
        m_entries.clear();
        setMessage(Localizer::text("La liste du coffre est illisible."));
    } else {
        m_entries = VaultCrypto::sorted(*stored);
    }
    emit changed();
}

void VaultModel::lock() {
    wipe(m_key);
    m_entries.clear();
    if (!m_openRoot.isEmpty())
        QDir(m_openRoot).removeRecursively();
    emit changed();
}

void VaultModel::releaseWhenIdle() {
    setParent(nullptr);
    m_released = true;
    answerPrompt(std::nullopt);
    if (!m_busy && !m_authenticating)
        deleteLater();
}

void VaultModel::endOperation() {
    m_busy = false;
    if (m_released)
        deleteLater();
}

bool VaultModel::isInsideVault(const QString& file) const {
    const QFileInfo info(file);
    // The path the file really has: a link into the vault counts as inside.
    const QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    for (const QString& root : {m_folder, m_openRoot}) {
        if (root.isEmpty())
            continue;
        const QFileInfo rootInfo(root);
        const QString real = rootInfo.exists() ? rootInfo.canonicalFilePath() : QDir::cleanPath(root);
        if (path == real || path.startsWith(real + QLatin1Char('/')))
            return true;
    }
    return false;
}

void VaultModel::addFiles(const QStringList& files) {
    if (!m_key || m_busy)
        return;
    // A file of the vault itself (its index, an encrypted file, an open copy) would go to the
    // Trash once added: the whole choice is refused before anything is written.
    if (std::any_of(files.begin(), files.end(), [this](const QString& file) { return isInsideVault(file); })) {
        setMessage(
            Localizer::text("Ces fichiers sont déjà dans le dossier du coffre\u00a0: choisis-les ailleurs."));
        emit changed();
        return;
    }
    m_busy = true;
    setMessage(std::nullopt);
    emit changed();
    m_jobs.run(
        this,
        [files, vault = m_folder, secret = *m_key](const Background::Stop& stop) {
            return VaultCrypto::addFiles(files, vault, secret, &stop.flag());
        },
        [this](VaultCrypto::AddResult result) {
            std::optional<Committed> committed = Committed{};
            if (!result.done.isEmpty()) {
                committed = commit(result.done);
                if (!committed)
                    discard(result.done);
            }
            endOperation();
            refresh();
            const QStringList causes = causesOf(result.refused);
            if (!committed || (result.done.isEmpty() && result.failed > 0)) {
                setMessage((QStringList{Localizer::text("Impossible de déplacer ces fichiers.")} + causes)
                               .join(QLatin1Char(' ')));
            } else {
                QStringList parts{Localizer::plural(
                    "one:%@ fichier mis dans le coffre.|other:%@ fichiers mis dans le coffre.",
                    result.done.size(), {countString(result.done.size())})};
                const QStringList inClear = stillInClear(*committed);
                parts << inClear;
                // Said only when every file that was read is gone from its place.
                if (inClear.isEmpty() && result.failed == 0)
                    parts << Localizer::text("Les originaux sont à la Corbeille\u00a0: vide-la pour qu'ils "
                                             "disparaissent vraiment.");
                if (result.failed > 0)
                    parts << Localizer::text("Certains fichiers n'ont pas pu être protégés\u00a0: ils sont "
                                             "restés à leur place.")
                          << causes;
                setMessage(parts.join(QLatin1Char(' ')), Tone::success);
            }
            emit changed();
        });
}

void VaultModel::open(const VaultEntry& entry) {
    if (!m_key || m_busy)
        return;
    if (m_openRoot.isEmpty()) {
        qCWarning(lcVault) << "No private scratch folder for an open copy";
        setMessage(joined(Localizer::text("Impossible d'ouvrir ce fichier."),
                          Localizer::text("Le dossier temporaire de Ferrolin est introuvable ou "
                                          "refusé\u00a0: rien n'a été écrit.")));
        emit changed();
        return;
    }
    m_busy = true;
    setMessage(std::nullopt);
    emit changed();
    m_jobs.run(
        this,
        [entry, vault = m_folder, secret = *m_key, root = m_openRoot](const Background::Stop&) {
            return VaultCrypto::openCopy(entry, vault, secret, root);
        },
        [this](std::expected<QString, VaultCrypto::Error> copy) {
            endOperation();
            if (!copy) {
                setMessage(withReason(Localizer::text("Impossible d'ouvrir ce fichier."), copy.error()));
            } else if (!m_key) {
                // The vault was locked meanwhile: the copy is not shown and does not stay.
                QDir(QFileInfo(*copy).absolutePath()).removeRecursively();
            } else if (!Workspace::openUrl(FileNames::urlOf(*copy))) {
                qCWarning(lcVault) << "No application opened a copy from the vault";
                setMessage(Localizer::text("Aucune application n'a pu ouvrir ce fichier."));
            }
            emit changed();
        });
}

void VaultModel::restore(const VaultEntry& entry) {
    if (!m_key || m_busy)
        return;
    m_busy = true;
    setMessage(std::nullopt);
    emit changed();
    QString destination = entry.origin.value_or(QString());
    if (destination.isEmpty()) {
        destination = Paths::documents();
        if (destination.isEmpty())
            destination = Paths::home();
    }
    m_jobs.run(
        this,
        [entry, destination, vault = m_folder, secret = *m_key](const Background::Stop&) {
            return VaultCrypto::takeOut(entry, vault, secret, destination);
        },
        [this, entry](std::expected<QString, VaultCrypto::Error> target) {
            endOperation();
            if (!target) {
                setMessage(withReason(Localizer::text("Impossible de sortir ce fichier du coffre."), target.error()));
            } else {
                removeEntry(entry);
                setMessage(Localizer::text("Fichier sorti du coffre."), Tone::success);
            }
            emit changed();
        });
}

void VaultModel::deleteForever(const VaultEntry& entry) {
    removeEntry(entry);
}

void VaultModel::removeEntry(const VaultEntry& entry) {
    if (!m_key)
        return;
    auto stored = VaultCrypto::loadIndex(m_indexFile, *m_key);
    if (!stored)
        return;
    QList<VaultEntry> kept;
    for (const VaultEntry& e : *stored)
        if (e.id != entry.id)
            kept << e;
    if (!VaultCrypto::saveIndex(kept, m_indexFile, *m_key))
        return;
    QFile::remove(VaultCrypto::fileOf(entry, m_folder));
    refresh();
}
