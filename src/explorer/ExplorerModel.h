#pragma once
// The state of the explorer of one phone backup: its phase (password prompt, reading, failure,
// ready), the photos of its camera roll, its files grouped by domain with the folder open in
// the files tab, the conversations of its Messages or WhatsApp database, the messages of the
// last operation, and the opened backup reader that serves thumbnails, readable copies and
// extraction. It only ever reads the backup. Main thread only; slow work runs in the
// background and lands here while the model lives. The opening and the thumbnails have owners
// of their own; the model owns the one-at-a-time work (extraction, readable copies, PDFs) and
// the conversation lists. All of it stops when the model goes.

#include "backup/BackupEntry.h"
#include "backup/IPhoneBackupReader.h"
#include "chats/MessagesChatInfo.h"
#include "core/PhoneBackup.h"
#include "explorer/ExplorerOpening.h"
#include "explorer/ExplorerThumbnails.h"
#include "platform/Background.h"
#include "platform/Keychain.h"
#include "shell/shared/ModelField.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One row of the folder shown in the files tab.
struct FolderItem {
    QString name;
    bool isFolder = false;
    int count = 0; // files anywhere below a folder
    std::optional<BackupEntry> entry;

    // A file's recorded size, read from its record when asked for (a row in sight asks).
    qint64 size() const { return entry ? entry->recordedSize() : 0; }
};

class ExplorerModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { failed, askPassword, loading, ready };

    // Looks up the kept password of an encrypted backup; the backup is read by open().
    explicit ExplorerModel(PhoneBackup backup, QObject* parent = nullptr);
    ~ExplorerModel() override;

    static const QSet<QString>& photoExts();
    static const QSet<QString>& videoExts();
    // The display title of a backup domain, in the interface language.
    static QString friendly(const QString& domain);
    // How many photos the grid shows at first, and how many more each "show more" adds.
    static constexpr int photoPage = 600;
    // The longest side of a thumbnail, in pixels.
    static constexpr int thumbnailSize = 260;
    // The most conversation rows shown for one search.
    static constexpr int chatRowLimit = 300;

    const PhoneBackup& backup() const { return m_backup; }
    Phase phase() const { return m_phase; }
    QString failureText() const { return m_failure; }
    const QString& password() const { return m_password; }
    bool rememberPassword() const { return m_rememberPassword; }
    bool savedPassword() const { return m_savedPassword; }
    // The photos point into the entries of byDomain(): a photo kept beyond the next opening or the
    // model dangles.
    const QList<BackupPhoto>& photos() const { return m_photos; }
    // The recorded sizes of the photos and videos together, and how many are videos.
    qint64 photoBytes() const { return m_photoBytes; }
    qsizetype videoCount() const { return m_videoCount; }
    const QList<DomainRow>& domains() const { return m_domains; }
    int tab() const { return m_tab; }
    const QSet<QString>& selected() const { return m_selected; }
    const std::optional<QString>& domain() const { return m_domain; }
    const QStringList& folder() const { return m_folder; }
    // The rows of the folder shown, folders first, each part in name order. They are read in the
    // background: while listingFolder() holds, they are still to come (a changed() brings them).
    const QList<FolderItem>& items() const { return m_items; }
    bool listingFolder() const { return m_listingFolder; }
    // Changes whenever items() does.
    quint64 itemsVersion() const { return m_itemsVersion; }
    const std::optional<QString>& busy() const { return m_busy; }
    const std::optional<QString>& notice() const { return m_notice; }
    const std::optional<QString>& errorNotice() const { return m_errorNotice; }
    const std::optional<QString>& lastFolder() const { return m_lastFolder; }
    int shownPhotos() const { return m_shownPhotos; }
    int convSource() const { return m_convSource; }
    const QList<MessagesChatInfo>& chats() const { return m_chats; }
    bool chatsLoading() const { return m_chatsLoading; }
    const QString& chatQuery() const { return m_chatQuery; }
    const std::optional<BackupEntry>& smsEntry() const { return m_smsEntry; }
    const std::optional<BackupEntry>& waEntry() const { return m_waEntry; }
    bool hasConversations() const { return m_smsEntry.has_value() || m_waEntry.has_value(); }
    bool hasReader() const { return m_reader != nullptr; }
    const std::map<QString, DomainEntries>& byDomain() const { return m_byDomain; }

    void setPassword(const QString& password) { ModelField::update(this, m_password, password); }
    void setRememberPassword(bool remember) { ModelField::update(this, m_rememberPassword, remember); }
    void setTab(int tab) { ModelField::set(this, m_tab, tab); }
    void setChatQuery(const QString& query) { ModelField::update(this, m_chatQuery, query); }

    // Opening the backup in the background. An encrypted backup whose kept password is still
    // being read opens by itself once it is there (or asks for the password when none is kept).
    void open();
    // Stops the opening (or the reading of the kept password) under way. An encrypted backup goes
    // back to its password form, the password kept in it; an unencrypted one fails as cancelled
    // (the page goes back to the list instead).
    void cancelOpen();
    // When the page goes: cleans up and drops the reader, empties the thumbnail cache.
    void releaseReader();

    // The kept password (the explorer header's buttons).
    void keepPassword();
    void forgetPassword();
    // Writes the rescue sheet and hands it to `print` (the view's print dialog and job) with what
    // removes it, which `print` calls once the sheet is printed or the dialog cancelled.
    void printRescueSheet(
        const std::function<void(const QString& sheetPath, std::function<void()> printed)>& print);

    // Files tab.
    void openDomain(const QString& domain);
    void showDomains();
    void openSubfolder(const QString& name);
    void refreshListing();
    void goUp(int count);
    void openFile(const BackupEntry& entry);

    // Extraction into a folder the user picks. An extraction names its files, each with its
    // path below the chosen folder, and lists them on its own thread: a folder of a few hundred
    // thousand files took the main thread half a second to list. It holds what they point into.
    // The view asks for the folder only when canExtract() holds, then hands its answer to
    // extract(), which checks again.
    class Extraction {
    public:
        using Files = std::vector<std::pair<const BackupEntry*, QString>>;
        using Lister = std::function<Files(const Background::Stop&)>;
        Extraction() = default;
        explicit Extraction(Lister list) : m_list(std::move(list)) {}
        bool isEmpty() const { return !m_list; }
        // Every file, each with its path below the chosen folder; none once `stop` is set.
        Files files(const Background::Stop& stop) const { return m_list ? m_list(stop) : Files(); }

    private:
        Lister m_list;
    };
    Extraction selectedPhotosExtraction() const;
    Extraction allPhotosExtraction() const;
    Extraction itemExtraction(const FolderItem& item) const;
    Extraction currentFolderExtraction() const;
    // There is something to extract, a reader to extract it with, and no other work runs.
    bool canExtract(const Extraction& files) const;
    void extract(const Extraction& files, const QString& folder);

    // Photos tab.
    void toggle(const BackupPhoto& photo);
    void clearSelection();
    void showMorePhotos();
    // The bytes of thumbnails kept at most: the least recently shown go first, and come back
    // when their cell is painted again.
    static constexpr qsizetype thumbnailCacheBytes = qsizetype(160) << 20;
    // The cached thumbnail of a photo, or a null image.
    QImage cachedThumbnail(const QString& fileID) const { return m_thumbnails.cached(fileID); }
    qsizetype thumbnailCacheCost() const { return m_thumbnails.cost(); }
    // Tests set a smaller bound.
    void setThumbnailCacheLimit(qsizetype bytes) { m_thumbnails.setLimit(bytes); }
    // Starts making the photo's thumbnail unless it is cached or already on its way; the image
    // arrives through thumbnailReady().
    void requestThumbnail(const BackupPhoto& photo) { m_thumbnails.request(m_reader, photo); }
    // Cancels the requests of the photos for which `keep` answers false.
    void cancelThumbnails(const std::function<bool(const QString& fileID)>& keep) {
        m_thumbnails.cancel(keep);
    }
    int pendingThumbnails() const { return m_thumbnails.pending(); }

    // Conversations tab. `source` 0 is Messages, 1 WhatsApp; no source picks Messages when the
    // backup has it.
    void showConversations(std::optional<int> source = std::nullopt);
    void loadChats(int source);
    void createChatPDF(const MessagesChatInfo& chat);
    void createAllChatPDFs();
    // The conversations that match chatQuery(), at most chatRowLimit, and whether some were cut.
    QList<MessagesChatInfo> matchingChats(bool* cut = nullptr) const;

signals:
    void changed();
    void thumbnailReady(const QString& fileID);

private:
    void applyLoad(ExplorerOpening::Listing& listing);
    void applyFailure(const BackupReadError& error);
    void applyKept(const std::expected<void, Keychain::Error>& kept, bool announce);
    std::optional<BackupEntry> sourceEntry(int source) const;
    QString entriesPrefix(const QStringList& components) const;
    // The page's answer to a reading of the backup that failed because a new backup replaced it.
    void sayChanged();
    // The page's answer to an operation that failed: on the error line, in place of a success's
    // notice and its button.
    void sayFailed(const QString& text);
    // The photos of the camera roll, in the grid's order: all, or those whose id is in `only`.
    Extraction photosExtraction(std::optional<QSet<QString>> only) const;

    const PhoneBackup m_backup;
    Phase m_phase = Phase::loading;
    QString m_failure;
    QString m_password;
    QList<BackupPhoto> m_photos;
    qint64 m_photoBytes = 0;
    qsizetype m_videoCount = 0;
    QList<DomainRow> m_domains;
    int m_tab = 0;
    QSet<QString> m_selected;
    std::optional<QString> m_domain;
    QStringList m_folder;
    QList<FolderItem> m_items;
    bool m_listingFolder = false;
    quint64 m_itemsVersion = 0;
    quint64 m_listingGeneration = 0;
    Background::Stop m_listingStop;
    std::optional<QString> m_busy;
    std::optional<QString> m_notice;
    std::optional<QString> m_errorNotice;
    std::optional<QString> m_lastFolder;
    int m_shownPhotos = photoPage;
    int m_convSource = 0;
    QList<MessagesChatInfo> m_chats;
    bool m_chatsLoading = false;
    quint64 m_chatLoadGeneration = 0;
    QString m_chatQuery;
    bool m_rememberPassword = true;
    bool m_savedPassword = false;
    bool m_readingKept = false; // the kept password is being read from the keyring
    std::optional<BackupEntry> m_smsEntry;
    std::optional<BackupEntry> m_waEntry;
    std::shared_ptr<IPhoneBackupReader> m_reader;
    // Every file of the backup; byDomain's runs and the photos point into it.
    std::shared_ptr<const std::vector<BackupEntry>> m_entries;
    std::map<QString, DomainEntries> m_byDomain;
    ExplorerOpening m_opening;
    ExplorerThumbnails m_thumbnails{thumbnailSize, thumbnailCacheBytes};
    // Last: the work still going is stopped and waited for before the members it reads go.
    Background::Jobs m_jobs;
};
