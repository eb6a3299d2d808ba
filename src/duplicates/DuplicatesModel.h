#pragma once
// The model of the duplicates page: the folder to examine, the state and progress of a scan,
// the exact and similar groups it found with the tick of every file, which list the page shows
// and how many of its groups, and the outcome of the last trash action. Scans run in the
// background; ticked files go to the Trash and into the folder's ignore list.

#include "duplicates/DupGroup.h"
#include "duplicates/DuplicateScanner.h"
#include "platform/Background.h"
#include "shell/shared/ModelField.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DuplicatesModel : public QObject {
    Q_OBJECT
public:
    // How many groups are shown at first, and added by each "show more".
    static constexpr int pageSize = 40;

    // Starts on the photo backup folder ("photoBackupFolder"), else the default one.
    explicit DuplicatesModel(QObject* parent = nullptr);
    ~DuplicatesModel() override;

    QString folder() const { return m_folder; }
    bool scanning() const { return m_scanning; }
    bool scanned() const { return m_scanned; }
    // The last scan found no folder to examine (the page then offers another one).
    bool folderMissing() const { return m_folderMissing; }
    QString progressText() const { return m_progressText; }
    double progressValue() const { return m_progressValue; }
    const QList<DupGroup>& exact() const { return m_exact; }
    const QList<DupGroup>& similar() const { return m_similar; }
    // Why the last scan compared no photos, in the interface language; empty when it could.
    const QString& missingPart() const { return m_missingPart; }
    // The photos of the last scan that could not be read, and so were not compared; empty when none.
    const QString& unreadPhotos() const { return m_unreadPhotos; }
    // The folders of the last scan that could not be read whole (how many, which first), whose
    // files were not all compared; empty when none.
    const QString& unreadFolders() const { return m_unreadFolders; }
    int tab() const { return m_tab; }
    std::optional<QString> notice() const { return m_notice; }
    // Whether the notice tells of a failure (a folder that cannot be read, a move to the Trash
    // where no file went), to be shown in the failure colour.
    bool noticeIsFailure() const { return m_noticeFailed; }
    int shown() const { return m_shown; }

    // Ticked files over both lists (a file listed twice counts once), the bytes they would free
    // (a file with hard links only with its last link), and those of the exact list.
    int selectedCount() const;
    qint64 selectedBytes() const;
    qint64 exactBytes() const;

    // Changes with every change of the lists' groups or of their order (not with ticks).
    quint64 groupsRevision() const { return m_revision; }

    void setTab(int tab) { ModelField::set(this, m_tab, tab); }
    void setShown(int shown) { ModelField::set(this, m_shown, shown); }

    // Another folder to examine (the page asks for it): the results go, the notice stays.
    void setFolder(const QString& folder);

    // Starts a scan of the folder unless one is running; a folder that is not there is not
    // scanned (folderMissing).
    void scan();

    // Ticks or unticks one file, in every group of both lists that holds it. A file stays
    // unticked when ticking it would leave a group that holds it, in either list, with no file
    // to keep.
    void toggle(bool isExact, const QUuid& groupID, const QUrl& itemID);
    // Keeps the first of the biggest files of the group and ticks every other one that no other
    // group needs to keep.
    void keepBiggest(bool isExact, const QUuid& groupID);
    void keepBiggestEverywhere();
    void clearSimilarSelection();

    // Moves every ticked file to the Trash, records it in the ignore list and updates the lists
    // and the notice. An exact group always keeps one file, and a ticked path that reaches the
    // kept file itself stays; the freed size counts a file only with its last hard link. A group
    // whose kept file is no longer the one scanned (gone, replaced, another size) keeps every
    // file, and the notice names it.
    void trashSelected();

signals:
    void changed();

private:
    void binding(bool isExact, const QUuid& groupID, const std::function<void(DupGroup&)>& edit);
    void rememberRemoved(const QList<QUrl>& moved);
    // The ticked files of the exact list, then of the similar one when asked, each once.
    QList<DupItem> ticked(bool withSimilar) const;
    bool canTick(const QUrl& file) const;
    void setTick(const QUrl& file, bool trash);
    // Unticks the first file of an exact group that is ticked whole, and returns the ticked paths
    // that reach the kept file of their group.
    QSet<QUrl> spareKeptFiles();
    void apply(const DuplicateScanner::Result& result, const QString& scannedFolder);

    QString m_folder;
    bool m_scanning = false;
    bool m_scanned = false;
    bool m_folderMissing = false;
    QString m_progressText;
    double m_progressValue = 0;
    QList<DupGroup> m_exact;
    QList<DupGroup> m_similar;
    QString m_missingPart;
    QString m_unreadPhotos;
    QString m_unreadFolders;
    int m_tab = 0;
    std::optional<QString> m_notice;
    bool m_noticeFailed = false;
    int m_shown = pageSize;

    // The folder the shown groups come from: the ignore list belongs there.
    QString m_resultsFolder;
    quint64 m_revision = 0;
    // Last: the work still going is stopped when the owner goes (none of it reads the owner).
    Background::Jobs m_jobs;
};
