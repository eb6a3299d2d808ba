#pragma once
// The page content while one backup is open: a header with the device name, the read-only
// promise, the progress of a running job, the kept password's buttons and the last message; the
// password form, the reading card or the failure card; once read, the tab bar with the photos,
// all files and the conversations; and the photo bar under the photos, outside the scrolling
// part so that it stays in sight. It owns the backup's
// ExplorerModel, reads the backup when it first comes on screen and releases the backup reader
// (its scratch folder with the decrypted copies) when it goes.

#include "core/PhoneBackup.h"
#include "explorer/ExplorerModel.h"
#include "shell/look/PageWatch.h"

#include <QWidget>

#include <functional>
#include <optional>

class BackupPhotoGrid;
class QScrollArea;
class RowListView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;
class NeonCard;
class MintButton;

class BackupExplorerView : public QWidget {
    Q_OBJECT
public:
    BackupExplorerView(PhoneBackup backup, std::function<void()> onBack, QWidget* parent = nullptr);
    ~BackupExplorerView() override;
    ExplorerModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks for the folder of an extraction when the model can run it, then hands the answer on.
    void extract(const ExplorerModel::Extraction& files);
    void build();
    void buildHeader();
    void buildPhotoBar();
    // As tall as the window's page area shows: the page around it then no longer scrolls, and
    // the photo bar sits at the bottom of the window.
    void fitToWindow();
    void sync();
    void syncHeader();
    void syncPhotos();
    void syncFiles();
    void syncBreadcrumb(const QString& domain);
    void syncConversations();
    void syncPhotoBar();

    const PhoneBackup m_backup;
    std::function<void()> m_onBack;
    ExplorerModel* m_model;
    bool m_openStarted = false;

    QScrollArea* m_scroll = nullptr;
    // The window's page, whose height the explorer takes.
    PageWatch m_windowWatch{this, [this] { fitToWindow(); }};
    QVBoxLayout* m_headerItems = nullptr;
    QWidget* m_busyRow = nullptr;
    QLabel* m_busyLabel = nullptr;
    QWidget* m_keptRow = nullptr;
    MintButton* m_keepButton = nullptr;
    QLabel* m_errorLine = nullptr;
    QWidget* m_noticeRow = nullptr;
    QLabel* m_noticeLine = nullptr;
    MintButton* m_showFolderButton = nullptr;
    NeonCard* m_passwordCard = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    NeonCard* m_loadingCard = nullptr;
    NeonCard* m_failedCard = nullptr;
    QLabel* m_failedText = nullptr;
    QWidget* m_tabBar = nullptr;
    MintButton* m_photosTabButton = nullptr;
    MintButton* m_filesTabButton = nullptr;
    MintButton* m_convTabButton = nullptr;

    QWidget* m_photosTab = nullptr;
    NeonCard* m_photosEmpty = nullptr;
    QLabel* m_photosSummary = nullptr;
    BackupPhotoGrid* m_grid = nullptr;
    QWidget* m_showMoreRow = nullptr;
    QWidget* m_photoBar = nullptr;
    QLabel* m_photoBarText = nullptr;
    MintButton* m_clearSelectionButton = nullptr;
    MintButton* m_extractSelectionButton = nullptr;
    MintButton* m_extractAllButton = nullptr;

    QWidget* m_filesTab = nullptr;
    QWidget* m_domainsPart = nullptr;
    RowListView* m_domainList = nullptr;
    QWidget* m_folderPart = nullptr;
    QWidget* m_breadcrumb = nullptr;
    QLabel* m_folderEmpty = nullptr;
    QWidget* m_folderLoadingRow = nullptr;
    QTimer* m_folderLoadingDelay = nullptr;
    RowListView* m_folderList = nullptr;
    quint64 m_itemsShown = quint64(-1); // the version of the model's rows that the folder list shows
    QString m_crumbsShown;
    int m_domainsShown = -1;

    QWidget* m_convTab = nullptr;
    QWidget* m_sourceRow = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_saveAllSlot = nullptr;
    QWidget* m_chatsLoadingRow = nullptr;
    RowListView* m_chatList = nullptr;
    QLabel* m_cutNote = nullptr;
    QString m_chatsShown;
};
