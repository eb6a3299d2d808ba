#include "explorer/ExplorerModel.h"

#include "chats/ChatDatabaseCopy.h"
#include "chats/ConversationError.h"
#include "chats/ConversationPDF.h"
#include "chats/MessagesReader.h"
#include "chats/WhatsAppReader.h"
#include "explorer/BackupPasswordStore.h"
#include "explorer/ExplorerLog.h"
#include "explorer/PasswordSheet.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "shell/i18n/Localizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <variant>

namespace {

const QString cameraRoll = QStringLiteral("CameraRollDomain");
const QString whatsAppGroup = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");

QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

QString extensionOf(const QString& path) {
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

int domainPriority(const QString& domain) {
    if (domain == cameraRoll)
        return 0;
    if (domain == whatsAppGroup)
        return 1;
    if (domain == QLatin1String("AppDomain-net.whatsapp.WhatsApp"))
        return 2;
    if (domain == QLatin1String("HomeDomain"))
        return 3;
    if (domain == QLatin1String("MediaDomain"))
        return 4;
    return 99;
}

// The Finder's ordering of names: case-insensitive, runs of digits by their numeric value
// ("IMG_2" before "IMG_10"), the rest as the locale sorts text.
int finderCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Compare the numbers without their leading zeros, by length then digit by digit.
            QStringView numberA = QStringView(a).mid(i, endA - i);
            QStringView numberB = QStringView(b).mid(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0'))
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0'))
                numberB = numberB.mid(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (const int order = numberA.compare(numberB); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        qsizetype endA = i;
        qsizetype endB = j;
        while (endA < a.size() && !a[endA].isDigit())
            ++endA;
        while (endB < b.size() && !b[endB].isDigit())
            ++endB;
        const QString textA = a.mid(i, endA - i).toCaseFolded();
        const QString textB = b.mid(j, endB - j).toCaseFolded();
        if (const int order = QString::localeAwareCompare(textA, textB); order != 0)
            return order;
        i = endA;
        j = endB;
    }
    return (a.size() - i > 0) - (b.size() - j > 0);
}

QString say(const QString& french, const QStringList& arguments = {}) {
    return Localizer::text(french, arguments);
}

// A reader that no model took (the page went away while it was opening) removes its scratch
// folder with the decrypted copies, instead of leaving them behind.
struct OpenedReader {
    std::unique_ptr<IPhoneBackupReader> reader;
    OpenedReader() = default;
    OpenedReader(OpenedReader&&) = default;
    OpenedReader& operator=(OpenedReader&&) = default;
    ~OpenedReader() {
        if (reader)
            reader->cleanup();
    }
};

} // namespace

struct ExplorerModel::LoadResult {
    OpenedReader reader;
    QList<BackupPhoto> photos;
    std::map<QString, QList<BackupEntry>> byDomain;
    QList<DomainRow> domains;
};

ExplorerModel::ExplorerModel(PhoneBackup backup, QObject* parent) : QObject(parent), m_backup(std::move(backup)) {
    if (m_backup.isEncrypted) {
        if (auto kept = BackupPasswordStore::load(m_backup.id)) {
            m_password = *kept;
            m_savedPassword = true;
        }
    }
    m_phase = m_backup.isEncrypted && !m_savedPassword ? Phase::askPassword : Phase::loading;
}

ExplorerModel::~ExplorerModel() {
    for (const auto& flag : std::as_const(m_pendingThumbs))
        flag->store(true);
}

const QSet<QString>& ExplorerModel::photoExts() {
    static const QSet<QString> extensions{"jpg", "jpeg", "heic", "heif", "png", "gif", "tif", "tiff", "dng", "webp"};
    return extensions;
}

const QSet<QString>& ExplorerModel::videoExts() {
    static const QSet<QString> extensions{"mov", "mp4", "m4v"};
    return extensions;
}

QString ExplorerModel::friendly(const QString& domain) {
    static const std::vector<std::pair<QString, QString>> exact{
        {"CameraRollDomain", "Photos et vidéos"},
        {"HomeDomain", "Messages, contacts, notes et réglages"},
        {"MediaDomain", "Médias (pièces jointes, mémos vocaux)"},
        {"AppDomain-net.whatsapp.WhatsApp", "WhatsApp"},
        {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "WhatsApp (conversations et médias)"},
        {"AppDomain-ph.telegra.Telegraph", "Telegram"},
        {"AppDomain-com.burbn.instagram", "Instagram"},
        {"AppDomain-com.apple.mobilesafari", "Safari"},
        {"KeychainDomain", "Trousseau (données protégées)"},
        {"SystemPreferencesDomain", "Réglages du système"},
        {"HealthDomain", "Santé"},
    };
    for (const auto& [name, title] : exact)
        if (domain == name)
            return say(title);
    static const std::vector<std::pair<QString, QString>> prefixes{
        {"AppDomainGroup-", "App partagée : "},
        {"AppDomainPlugin-", "Extension : "},
        {"AppDomain-", "App : "},
        {"SysSharedContainerDomain-", "Système : "},
        {"SysContainerDomain-", "Système : "},
    };
    for (const auto& [prefix, label] : prefixes)
        if (domain.startsWith(prefix))
            return say(label) + domain.mid(prefix.size());
    return domain;
}

void ExplorerModel::setPassword(const QString& password) {
    if (password == m_password)
        return;
    m_password = password;
    emit changed();
}

void ExplorerModel::setRememberPassword(bool remember) {
    if (remember == m_rememberPassword)
        return;
    m_rememberPassword = remember;
    emit changed();
}

void ExplorerModel::setTab(int tab) {
    m_tab = tab;
    emit changed();
}

void ExplorerModel::setChatQuery(const QString& query) {
    if (query == m_chatQuery)
        return;
    m_chatQuery = query;
    emit changed();
}

// ---- Opening ----

void ExplorerModel::open() {
    m_phase = Phase::loading;
    m_notice.reset();
    m_errorNotice.reset();
    emit changed();

    const PhoneBackup backup = m_backup;
    const QString password = m_password;
    using Outcome = std::variant<std::shared_ptr<LoadResult>, BackupReadError>;
    Background::run(
        this,
        [backup, password]() -> Outcome {
            auto opened = IPhoneBackupReader::open(backup, password);
            if (!opened)
                return opened.error();
            auto result = std::make_shared<LoadResult>();
            result->reader.reader = std::move(*opened);
            auto entries = result->reader.reader->loadEntries();
            if (!entries)
                return entries.error();
            result->reader.reader->closeDatabase();

            for (const BackupEntry& entry : *entries) {
                result->byDomain[entry.domain].append(entry);
                if (entry.domain != cameraRoll || !entry.path.startsWith(QLatin1String("Media/DCIM/")))
                    continue;
                const QString extension = extensionOf(entry.path);
                const bool video = videoExts().contains(extension);
                if (!video && !photoExts().contains(extension))
                    continue;
                const MBFileInfo record = entry.meta();
                BackupPhoto photo{entry, record.size, {}, video};
                if (record.mtime)
                    photo.date = *record.mtime;
                result->photos.append(std::move(photo));
            }
            // Newest first; undated photos last; equal dates keep the file list's order.
            std::stable_sort(result->photos.begin(), result->photos.end(),
                             [](const BackupPhoto& a, const BackupPhoto& b) {
                                 if (!b.date.isValid())
                                     return a.date.isValid();
                                 return a.date.isValid() && a.date > b.date;
                             });
            for (const auto& [domain, list] : result->byDomain)
                result->domains.append(DomainRow{domain, friendly(domain), static_cast<int>(list.size())});
            std::stable_sort(result->domains.begin(), result->domains.end(),
                             [](const DomainRow& a, const DomainRow& b) {
                                 const int pa = domainPriority(a.domain);
                                 const int pb = domainPriority(b.domain);
                                 return pa != pb ? pa < pb : a.count > b.count;
                             });
            return result;
        },
        [this](Outcome outcome) {
            if (auto* error = std::get_if<BackupReadError>(&outcome))
                applyFailure(*error);
            else
                applyLoad(*std::get<std::shared_ptr<LoadResult>>(outcome));
        });
}

void ExplorerModel::applyLoad(LoadResult& result) {
    m_reader = std::shared_ptr<IPhoneBackupReader>(std::move(result.reader.reader));
    m_photos = std::move(result.photos);
    m_byDomain = std::move(result.byDomain);
    m_domains = std::move(result.domains);

    m_smsEntry.reset();
    m_waEntry.reset();
    if (auto home = m_byDomain.find(QStringLiteral("HomeDomain")); home != m_byDomain.end()) {
        for (const BackupEntry& entry : home->second)
            if (entry.path == QLatin1String("Library/SMS/sms.db")) {
                m_smsEntry = entry;
                break;
            }
    }
    if (auto group = m_byDomain.find(whatsAppGroup); group != m_byDomain.end()) {
        for (const BackupEntry& entry : group->second)
            if (entry.path == QLatin1String("ChatStorage.sqlite")) {
                m_waEntry = entry;
                break;
            }
    }
    m_tab = m_photos.isEmpty() ? 1 : 0;
    // The password is kept only once it has opened the backup.
    if (m_backup.isEncrypted && m_rememberPassword && !m_savedPassword && !m_password.isEmpty())
        BackupPasswordStore::keep(m_password, m_backup.id, this,
                                  [this](const std::expected<void, Keychain::Error>& kept) { applyKept(kept, false); });
    m_phase = Phase::ready;
    emit changed();
}

void ExplorerModel::applyFailure(const BackupReadError& error) {
    switch (error.kind()) {
    case BackupReadError::Kind::needsPassword:
        m_phase = Phase::askPassword;
        break;
    case BackupReadError::Kind::wrongPassword:
        if (m_savedPassword) {
            // The kept password no longer opens the backup: it goes.
            BackupPasswordStore::forget(m_backup.id, this, [](const std::expected<void, Keychain::Error>& removed) {
                if (!removed)
                    qCWarning(lcExplorer) << "stale backup password not removed:" << removed.error().detail;
            });
            m_savedPassword = false;
            m_password.clear();
        }
        m_phase = Phase::askPassword;
        m_notice.reset();
        m_errorNotice = error.message();
        break;
    case BackupReadError::Kind::unsupported:
    case BackupReadError::Kind::unreadable:
        m_phase = Phase::failed;
        m_failure = error.message();
        break;
    default:
        m_phase = Phase::failed;
        m_failure = say("Impossible de lire la sauvegarde. Vérifie l'accès complet au disque pour Ferrolin.");
        break;
    }
    emit changed();
}

void ExplorerModel::releaseReader() {
    if (m_reader)
        m_reader->cleanup();
    m_reader.reset();
    for (const auto& flag : std::as_const(m_pendingThumbs))
        flag->store(true);
    m_pendingThumbs.clear();
    m_thumbs.clear();
}

// ---- Kept password ----

// The secret store answers later (maybe after the desktop's own unlock prompt); the interface
// keeps going meanwhile.
void ExplorerModel::keepPassword() {
    if (m_password.isEmpty())
        return;
    BackupPasswordStore::keep(m_password, m_backup.id, this,
                              [this](const std::expected<void, Keychain::Error>& kept) { applyKept(kept, true); });
}

void ExplorerModel::applyKept(const std::expected<void, Keychain::Error>& kept, bool announce) {
    if (kept) {
        m_savedPassword = true;
        if (announce) {
            m_errorNotice.reset();
            m_notice = say("Mot de passe gardé dans le Trousseau de ce Mac.");
        }
    } else {
        qCWarning(lcExplorer) << "backup password not kept:" << int(kept.error().kind) << kept.error().detail;
        m_savedPassword = false;
        m_rememberPassword = false;
        m_notice.reset();
        m_errorNotice = say("Impossible de garder le mot de passe : le gestionnaire de mots de passe du système n'a "
                            "pas répondu ou a refusé.");
    }
    emit changed();
}

void ExplorerModel::forgetPassword() {
    BackupPasswordStore::forget(
        m_backup.id, this, [this](const std::expected<void, Keychain::Error>& removed) {
            if (removed) {
                m_savedPassword = false;
                m_errorNotice.reset();
                m_notice = say("Mot de passe supprimé du Trousseau.");
            } else {
                qCWarning(lcExplorer) << "backup password not forgotten:" << int(removed.error().kind)
                                      << removed.error().detail;
                m_notice.reset();
                m_errorNotice = say("Impossible d'oublier le mot de passe : le gestionnaire de mots de passe du "
                                    "système n'a pas répondu ou a refusé.");
            }
            emit changed();
        });
}

void ExplorerModel::printRescueSheet(const std::function<void(const QString& sheetPath)>& print) {
    if (m_password.isEmpty())
        return;
    const auto sheet = PasswordSheet::make(m_backup.deviceName, m_password);
    if (!sheet)
        return;
    print(*sheet);
    QFile::remove(*sheet);
}

// ---- Files tab ----

void ExplorerModel::openDomain(const QString& domain) {
    m_domain = domain;
    m_folder.clear();
    refreshListing();
}

void ExplorerModel::showDomains() {
    m_domain.reset();
    m_folder.clear();
    refreshListing();
}

void ExplorerModel::openSubfolder(const QString& name) {
    m_folder.append(name);
    refreshListing();
}

QString ExplorerModel::entriesPrefix(const QStringList& components) const {
    return components.isEmpty() ? QString() : components.join(QLatin1Char('/')) + QLatin1Char('/');
}

void ExplorerModel::refreshListing() {
    m_items.clear();
    const auto list = m_domain ? m_byDomain.find(*m_domain) : m_byDomain.end();
    if (list != m_byDomain.end()) {
        const QString prefix = entriesPrefix(m_folder);
        QHash<QString, int> folders;
        QList<BackupEntry> files;
        for (const BackupEntry& entry : list->second) {
            if (!entry.path.startsWith(prefix))
                continue;
            const QString rest = entry.path.mid(prefix.size());
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            if (slash >= 0)
                ++folders[rest.left(slash)];
            else
                files.append(entry);
        }
        QStringList names = folders.keys();
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return finderCompare(a, b) < 0; });
        std::stable_sort(files.begin(), files.end(), [](const BackupEntry& a, const BackupEntry& b) {
            return finderCompare(lastComponent(a.path), lastComponent(b.path)) < 0;
        });
        for (const QString& name : names)
            m_items.append(FolderItem{"d:" + name, name, true, folders.value(name), 0, std::nullopt});
        for (const BackupEntry& entry : files)
            m_items.append(FolderItem{entry.fileID, lastComponent(entry.path), false, 0, entry.meta().size, entry});
    }
    emit changed();
}

void ExplorerModel::goUp(int count) {
    if (count < m_folder.size())
        m_folder = m_folder.mid(0, std::max(count, 0));
    refreshListing();
}

void ExplorerModel::openFile(const BackupEntry& entry) {
    const QString name = lastComponent(entry.path);
    if (name == QLatin1String("sms.db") && m_smsEntry && m_smsEntry->fileID == entry.fileID) {
        showConversations(0);
        return;
    }
    if (name == QLatin1String("ChatStorage.sqlite") && m_waEntry && m_waEntry->fileID == entry.fileID) {
        showConversations(1);
        return;
    }
    if (!m_reader)
        return;
    m_busy = say("Ouverture de %@…", {name});
    emit changed();
    const auto reader = m_reader;
    Background::run(
        this, [reader, entry] { return reader->openableURL(entry); },
        [this](std::expected<QString, BackupReadError> copy) {
            m_busy.reset();
            if (!copy)
                m_notice = say("Impossible d'ouvrir ce fichier.");
            else
                Workspace::openUrl(QUrl::fromLocalFile(*copy));
            emit changed();
        });
}

// ---- Extraction ----

void ExplorerModel::extractSelectedPhotos(const AskFolder& askFolder) {
    Extraction list;
    for (const BackupPhoto& photo : std::as_const(m_photos))
        if (m_selected.contains(photo.id()))
            list.emplace_back(photo.entry, lastComponent(photo.entry.path));
    runExtraction(list, askFolder);
}

void ExplorerModel::extractAllPhotos(const AskFolder& askFolder) {
    Extraction list;
    for (const BackupPhoto& photo : std::as_const(m_photos))
        list.emplace_back(photo.entry, lastComponent(photo.entry.path));
    runExtraction(list, askFolder);
}

void ExplorerModel::extract(const FolderItem& item, const AskFolder& askFolder) {
    if (!item.isFolder) {
        if (item.entry)
            runExtraction({{*item.entry, lastComponent(item.entry->path)}}, askFolder);
        return;
    }
    if (!m_domain)
        return;
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end())
        return;
    const QString prefix = entriesPrefix(m_folder + QStringList{item.name});
    Extraction extraction;
    for (const BackupEntry& entry : list->second)
        if (entry.path.startsWith(prefix))
            extraction.emplace_back(entry, item.name + QLatin1Char('/') + entry.path.mid(prefix.size()));
    runExtraction(extraction, askFolder);
}

void ExplorerModel::extractCurrentFolder(const AskFolder& askFolder) {
    if (!m_domain)
        return;
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end())
        return;
    const QString prefix = entriesPrefix(m_folder);
    const QString top = m_folder.isEmpty() ? friendly(*m_domain) : m_folder.last();
    Extraction extraction;
    for (const BackupEntry& entry : list->second)
        if (entry.path.startsWith(prefix))
            extraction.emplace_back(entry, top + QLatin1Char('/') + entry.path.mid(prefix.size()));
    runExtraction(extraction, askFolder);
}

namespace {

// What became of the files of one extraction, cause by cause.
struct ExtractionCounts {
    int extracted = 0;
    int missing = 0;   // absent from the backup or unreadable there
    int refused = 0;   // a name that would lead outside the chosen folder
    int unwritten = 0; // the chosen folder refused the file
};

} // namespace

void ExplorerModel::runExtraction(const Extraction& list, const AskFolder& askFolder) {
    if (list.empty() || m_busy || !m_reader)
        return;
    const auto destination = askFolder();
    if (!destination)
        return;
    m_notice.reset();
    const QString total = QString::number(list.size());
    m_busy = say("Extraction 0 sur %@…", {total});
    emit changed();

    const auto reader = m_reader;
    const QString folder = *destination;
    QPointer<QObject> guard(this);
    Background::run(
        this,
        [reader, list, folder, total, guard] {
            ExtractionCounts counts;
            for (size_t i = 0; i < list.size(); ++i) {
                const auto& [entry, relative] = list[i];
                const QStringList parts = relative.split(QLatin1Char('/'));
                // A name from the backup never leads outside the chosen folder.
                if (parts.contains(QStringLiteral(".."))) {
                    qCWarning(lcExplorer) << "extraction refused for a name leading outside the folder:" << relative;
                    ++counts.refused;
                } else if (const auto written = reader->extract(entry, folder + QLatin1Char('/') + relative)) {
                    ++counts.extracted;
                } else {
                    qCWarning(lcExplorer) << "extraction failed:" << relative << written.error().detail();
                    if (written.error().kind() == BackupReadError::Kind::fileSystem)
                        ++counts.unwritten;
                    else
                        ++counts.missing;
                }
                if (i % 4 == 0) {
                    const QString position = QString::number(i + 1);
                    Background::post(guard, [guard, position, total] {
                        auto* model = static_cast<ExplorerModel*>(guard.data());
                        model->m_busy = say("Extraction %@ sur %@…", {position, total});
                        emit model->changed();
                    });
                }
            }
            return counts;
        },
        [this, folder](const ExtractionCounts& counts) {
            m_busy.reset();
            m_lastFolder = folder;
            const auto n = [](int count) { return QString::number(count); };
            QString summary = say("%@ fichier(s) extraits", {n(counts.extracted)});
            if (counts.missing > 0)
                summary += say(" · %@ impossible(s) (absents de la sauvegarde)", {n(counts.missing)});
            if (counts.refused > 0)
                summary += say(" · %@ refusé(s) (leur nom sortait du dossier choisi)", {n(counts.refused)});
            if (counts.unwritten > 0)
                summary += say(" · %@ non écrit(s) (le dossier choisi a refusé l'écriture)", {n(counts.unwritten)});
            m_notice = summary + QLatin1Char('.');
            emit changed();
        });
}

// ---- Photos tab ----

void ExplorerModel::toggle(const BackupPhoto& photo) {
    if (!m_selected.remove(photo.id()))
        m_selected.insert(photo.id());
    emit changed();
}

void ExplorerModel::clearSelection() {
    m_selected.clear();
    emit changed();
}

void ExplorerModel::showMorePhotos() {
    m_shownPhotos += photoPage;
    emit changed();
}

void ExplorerModel::requestThumbnail(const BackupPhoto& photo) {
    if (m_thumbs.contains(photo.id()) || m_pendingThumbs.contains(photo.id()) || !m_reader)
        return;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_pendingThumbs.insert(photo.id(), cancelled);
    const auto reader = m_reader;
    const BackupEntry entry = photo.entry;
    const bool video = photo.isVideo;
    Background::run(
        this,
        [reader, entry, video, cancelled]() -> std::optional<QImage> {
            if (cancelled->load())
                return std::nullopt;
            return reader->thumbnail(entry, video, thumbnailSize);
        },
        [this, id = photo.id(), cancelled](std::optional<QImage> image) {
            if (m_pendingThumbs.value(id) == cancelled)
                m_pendingThumbs.remove(id);
            // An image made for a reader that has gone is dropped with it.
            if (image && !image->isNull() && m_reader) {
                const qsizetype cost = image->sizeInBytes();
                m_thumbs.insert(id, new QImage(std::move(*image)), cost);
                emit thumbnailReady(id);
            }
        });
}

QImage ExplorerModel::cachedThumbnail(const QString& fileID) const {
    const QImage* image = m_thumbs.object(fileID);
    return image ? *image : QImage();
}

void ExplorerModel::cancelThumbnails(const std::function<bool(const QString&)>& keep) {
    for (auto it = m_pendingThumbs.begin(); it != m_pendingThumbs.end();) {
        if (keep(it.key())) {
            ++it;
        } else {
            it.value()->store(true);
            it = m_pendingThumbs.erase(it);
        }
    }
}

// ---- Conversations tab ----

std::optional<BackupEntry> ExplorerModel::sourceEntry(int source) const {
    return source == 0 ? m_smsEntry : m_waEntry;
}

namespace {

QString sourceLabel(int source) {
    return source == 0 ? say("Messages (sauvegarde iPhone)") : say("WhatsApp (sauvegarde iPhone)");
}

using AnyError = std::variant<BackupReadError, ConversationError>;

QString messageOf(const AnyError& error) {
    if (const auto* backup = std::get_if<BackupReadError>(&error))
        return backup->message();
    return std::get<ConversationError>(error).errorDescription();
}

std::expected<ChatTranscript, ConversationError> readChat(int source, const MessagesChatInfo& chat, const QString& at) {
    return source == 0 ? MessagesReader::messages(chat.id, chat.title, at)
                       : WhatsAppReader::messages(chat.id, chat.title, at);
}

} // namespace

void ExplorerModel::showConversations(std::optional<int> source) {
    m_tab = 2;
    const int chosen = source.value_or(m_smsEntry ? 0 : 1);
    if (!m_chats.isEmpty() && m_convSource == chosen) {
        emit changed();
        return;
    }
    loadChats(chosen);
}

void ExplorerModel::loadChats(int source) {
    m_convSource = source;
    m_chats.clear();
    m_chatQuery.clear();
    const auto entry = sourceEntry(source);
    if (!m_reader || !entry) {
        m_notice = say("Cette sauvegarde ne contient pas ces conversations.");
        emit changed();
        return;
    }
    m_chatsLoading = true;
    const quint64 generation = ++m_chatLoadGeneration;
    emit changed();

    struct Listed {
        QList<MessagesChatInfo> chats;
        qint64 count = -1;
    };
    const auto reader = m_reader;
    Background::run(
        this,
        [reader, entry = *entry, source]() -> std::expected<Listed, AnyError> {
            const auto readable = reader->openableURL(entry);
            if (!readable)
                return std::unexpected(AnyError(readable.error()));
            // One private copy serves both the list and the count.
            const auto copy = ChatDatabaseCopy::share(*readable);
            if (!copy)
                return std::unexpected(AnyError(copy.error()));
            const QString at = (*copy)->databasePath();
            const auto chats = source == 0 ? MessagesReader::listChats(at) : WhatsAppReader::listChats(at);
            if (!chats)
                return std::unexpected(AnyError(chats.error()));
            Listed listed{*chats, -1};
            if (source == 0)
                listed.count = MessagesReader::messageCount(at).value_or(-1);
            return listed;
        },
        [this, generation](std::expected<Listed, AnyError> result) {
            // Only the last list asked for is shown: an earlier one may be of another source.
            if (generation != m_chatLoadGeneration)
                return;
            m_chatsLoading = false;
            if (!result) {
                m_notice = say("Impossible de lire les conversations : ") + messageOf(result.error());
            } else {
                m_chats = result->chats;
                if (m_chats.isEmpty()) {
                    if (result->count == 0)
                        m_notice = say("Cette sauvegarde ne contient aucun message. Si « Messages dans iCloud » est "
                                       "activé sur l'iPhone, les messages restent dans iCloud et ne sont pas dans "
                                       "la sauvegarde.");
                    else if (result->count > 0)
                        m_notice = say("La base contient %@ message(s) mais Ferrolin n'a pas réussi à les regrouper "
                                       "(format très ancien). Dis-le moi, je l'ajoute.",
                                       {QString::number(result->count)});
                    else
                        m_notice = say("Aucune conversation trouvée dans cette base.");
                }
            }
            emit changed();
        });
}

QList<MessagesChatInfo> ExplorerModel::matchingChats(bool* cut) const {
    // Horizontal white space goes at both ends; line breaks stay.
    QString query = m_chatQuery;
    auto horizontal = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
    while (!query.isEmpty() && horizontal(query.front()))
        query.remove(0, 1);
    while (!query.isEmpty() && horizontal(query.back()))
        query.chop(1);
    query = query.toLower();
    QList<MessagesChatInfo> result;
    bool more = false;
    for (const MessagesChatInfo& chat : m_chats) {
        if (!query.isEmpty() && !chat.title.toLower().contains(query))
            continue;
        if (result.size() == chatRowLimit) {
            more = true;
            break;
        }
        result.append(chat);
    }
    if (cut)
        *cut = more;
    return result;
}

void ExplorerModel::createChatPDF(const MessagesChatInfo& chat) {
    if (m_busy)
        return;
    const int source = m_convSource;
    const auto entry = sourceEntry(source);
    if (!m_reader || !entry)
        return;
    m_busy = say("Création du PDF…");
    m_notice.reset();
    emit changed();
    const auto reader = m_reader;
    const QString label = sourceLabel(source);
    Background::run(
        this,
        [reader, entry = *entry, source, chat, label]() -> std::expected<QString, AnyError> {
            const auto copy = reader->openableURL(entry);
            if (!copy)
                return std::unexpected(AnyError(copy.error()));
            const auto transcript = readChat(source, chat, *copy);
            if (!transcript)
                return std::unexpected(AnyError(transcript.error()));
            if (transcript->messages.isEmpty())
                return std::unexpected(AnyError(ConversationError::empty()));
            const auto built = ConversationPDF::build(*transcript, label);
            if (!built)
                return std::unexpected(AnyError(built.error()));
            return built->pdf;
        },
        [this](std::expected<QString, AnyError> pdf) {
            m_busy.reset();
            if (pdf) {
                m_lastFolder = QFileInfo(*pdf).absolutePath();
                m_notice = say("PDF créé. Tu le retrouveras toujours dans « Garder une conversation », section « Mes "
                               "conversations enregistrées ».");
                Workspace::openUrl(QUrl::fromLocalFile(*pdf));
            } else {
                m_notice = say("Impossible de créer le PDF : ") + messageOf(pdf.error());
            }
            emit changed();
        });
}

void ExplorerModel::createAllChatPDFs() {
    if (m_busy || m_chats.isEmpty() || !m_reader)
        return;
    const int source = m_convSource;
    const auto entry = sourceEntry(source);
    if (!entry)
        return;
    const QList<MessagesChatInfo> work = m_chats;
    const QString total = QString::number(work.size());
    m_busy = say("Conversation 0 sur %@…", {total});
    m_notice.reset();
    m_errorNotice.reset();
    emit changed();
    const auto reader = m_reader;
    const QString label = sourceLabel(source);
    QPointer<QObject> guard(this);
    Background::run(
        this,
        [reader, entry = *entry, source, work, label, total, guard] {
            const auto progress = [&](qsizetype position) {
                Background::post(guard, [guard, position, total] {
                    auto* model = static_cast<ExplorerModel*>(guard.data());
                    model->m_busy = say("Conversation %@ sur %@…", {QString::number(position), total});
                    emit model->changed();
                });
            };
            // The database is copied once for the whole run and read from that copy.
            const auto copy = [&]() -> std::expected<std::shared_ptr<const ChatDatabaseCopy>, ConversationError> {
                const auto readable = reader->openableURL(entry);
                if (!readable)
                    return std::unexpected(ConversationError::fileSystem(readable.error().message()));
                return ChatDatabaseCopy::share(*readable);
            }();
            return ConversationPDF::saveEach(
                work.size(),
                [&](qsizetype k) -> std::expected<ChatTranscript, ConversationError> {
                    if (!copy)
                        return std::unexpected(copy.error());
                    return readChat(source, work[k], (*copy)->databasePath());
                },
                label, progress);
        },
        [this](const ConversationPDF::SaveCounts& counts) {
            m_busy.reset();
            m_lastFolder = ConversationPDF::folder();
            // The closing sentence is the same in every language.
            m_notice = counts.summary() +
                       QString::fromUtf8(
                           ". Retrouve-les dans « Garder une conversation », section « Mes conversations enregistrées ».");
            if (counts.failed > 0)
                m_errorNotice = counts.failureText();
            emit changed();
        });
}
