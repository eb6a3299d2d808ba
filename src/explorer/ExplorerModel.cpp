#include "explorer/ExplorerModel.h"

#include "explorer/BackupPasswordStore.h"
#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "platform/Background.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <variant>

namespace {

using ExplorerModelShared::lastComponent;
using ExplorerModelShared::say;

const QString cameraRoll = QStringLiteral("CameraRollDomain");
const QString whatsAppGroup = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");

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
    m_phase = Phase::loading;
    if (!m_backup.isEncrypted)
        return;
    // A kept password opens the backup without asking; the prompt comes once none is found.
    m_readingKept = true;
    BackupPasswordStore::fetch(m_backup.id, this, [this](std::optional<QString> kept) {
        m_readingKept = false;
        if (kept) {
            m_password = *kept;
            m_savedPassword = true;
            open();
            return;
        }
        m_phase = Phase::askPassword;
        emit changed();
    });
}

ExplorerModel::~ExplorerModel() = default;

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
        {"KeychainDomain", "Mots de passe (données protégées)"},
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

// ---- Opening ----

void ExplorerModel::open() {
    if (m_readingKept)
        return; // the backup opens once the kept password is read
    m_phase = Phase::loading;
    m_notice.reset();
    m_errorNotice.reset();
    emit changed();

    const PhoneBackup backup = m_backup;
    const QString password = m_password;
    using Outcome = std::variant<std::shared_ptr<LoadResult>, BackupReadError>;
    m_jobs.run(
        this,
        [backup, password](const Background::Stop& stop) -> Outcome {
            auto opened = IPhoneBackupReader::open(backup, password);
            if (!opened)
                return opened.error();
            auto result = std::make_shared<LoadResult>();
            result->reader.reader = std::move(*opened);
            auto entries = result->reader.reader->loadEntries();
            if (!entries)
                return entries.error();
            result->reader.reader->closeDatabase();

            // Each domain's list gets its room first, so that moving the entries in never regrows it.
            QHash<QString, qsizetype> counts;
            for (const BackupEntry& entry : *entries)
                ++counts[entry.domain];
            for (const auto& [domain, count] : counts.asKeyValueRange())
                result->byDomain[domain].reserve(count);
            for (BackupEntry& entry : *entries) {
                if (stop.stopped())
                    break;
                // Each entry moves into its domain's list; only the camera roll's photos are copied.
                const auto moveIntoDomain =
                    qScopeGuard([&] { result->byDomain[entry.domain].append(std::move(entry)); });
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
        m_failure = say("Impossible de lire la sauvegarde. Vérifie que tu as le droit de lire son dossier.");
        break;
    }
    emit changed();
}

void ExplorerModel::releaseReader() {
    if (m_reader)
        m_reader->cleanup();
    m_reader.reset();
    for (const Background::Stop& stop : std::as_const(m_pendingThumbs))
        stop.request();
    m_pendingThumbs.clear();
    m_thumbs.clear();
}
