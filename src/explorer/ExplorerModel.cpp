#include "explorer/ExplorerModel.h"

#include "explorer/BackupPasswordStore.h"
#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "platform/Background.h"

#include <utility>

using ExplorerModelShared::say;
using ExplorerModelShared::whatsAppGroup;

ExplorerModel::ExplorerModel(PhoneBackup backup, QObject* parent) : QObject(parent), m_backup(std::move(backup)) {
    connect(&m_thumbnails, &ExplorerThumbnails::ready, this, &ExplorerModel::thumbnailReady);
    m_phase = Phase::loading;
    if (!m_backup.isEncrypted)
        return;
    // A kept password opens the backup without asking; the prompt comes once none is found.
    m_readingKept = true;
    BackupPasswordStore::fetch(m_backup.id, this, [this](std::optional<QString> kept) {
        if (!std::exchange(m_readingKept, false))
            return; // the user stopped waiting for it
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

ExplorerModel::~ExplorerModel() {
    // Every kind of work is asked to stop before any is waited for, so they wind down side by side.
    m_opening.cancel();
    m_thumbnails.clear();
    // The backup's files and the folder shown go with a thread of the pool: freeing a few hundred
    // thousand entries held the main thread, and so the window, for tens of milliseconds. No work
    // reads them through the model, each holds the entries it reads; and the model's own jobs are
    // cancelled as it goes, so this one is not one of them.
    [[maybe_unused]] const Background::Job freeing =
        Background::start([entries = std::exchange(m_entries, {}), items = std::exchange(m_items, {}),
                           photos = std::exchange(m_photos, {})](const Background::Stop&) mutable {
            items = {};
            photos = {};
            entries.reset();
        });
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
        {"KeychainDomain", "Mots de passe (données protégées)"},
        {"SystemPreferencesDomain", "Réglages du système"},
        {"HealthDomain", "Santé"},
    };
    for (const auto& [name, title] : exact)
        if (domain == name)
            return say(title);
    static const std::vector<std::pair<QString, QString>> prefixes{
        {"AppDomainGroup-", "App partagée\u00a0: "},
        {"AppDomainPlugin-", "Extension\u00a0: "},
        {"AppDomain-", "App\u00a0: "},
        {"SysSharedContainerDomain-", "Système\u00a0: "},
        {"SysContainerDomain-", "Système\u00a0: "},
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
    // Opened again: the new opening waits for the readers of the backup to go, this model's own
    // among them, so it lets go of its reader first; the work still holding one ends on its own.
    // The listing stays until the new one replaces it.
    m_reader.reset();
    m_thumbnails.clear();
    m_phase = Phase::loading;
    m_notice.reset();
    m_errorNotice.reset();
    emit changed();
    m_opening.start(m_backup, m_password, [this](ExplorerOpening::Outcome outcome) {
        if (outcome)
            applyLoad(*outcome);
        else
            applyFailure(outcome.error());
    });
}

void ExplorerModel::cancelOpen() {
    if (m_phase != Phase::loading)
        return;
    m_readingKept = false;
    m_opening.cancel();
    applyFailure(BackupReadError::cancelled());
}

void ExplorerModel::applyLoad(ExplorerOpening::Listing& listing) {
    m_reader = std::move(listing.reader);
    // The entries go last: what pointed into the ones before is replaced first.
    m_photos = std::move(listing.photos);
    m_photoBytes = listing.photoBytes;
    m_videoCount = listing.videoCount;
    m_byDomain = std::move(listing.byDomain);
    m_entries = std::move(listing.entries);
    m_domains = std::move(listing.domains);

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
    case BackupReadError::Kind::cancelled:
        if (m_backup.isEncrypted) {
            m_phase = Phase::askPassword;
            break;
        }
        m_phase = Phase::failed;
        m_failure = error.message();
        break;
    case BackupReadError::Kind::unsupported:
    case BackupReadError::Kind::unreadable:
    case BackupReadError::Kind::refused:
    case BackupReadError::Kind::changed:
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
    m_thumbnails.clear();
}
