#pragma once
// The page content while one backup is open: a header with the device name, the read-only
// promise, the progress of a running job, the kept password's buttons and the last message; the
// password form, the reading card or the failure card; once read, the tab bar with the photos,
// all files and the conversations; and the photo bar under the photos. It owns the backup's
// ExplorerModel, reads the backup when it first comes on screen and releases the backup reader
// (its scratch folder with the decrypted copies) when it goes.

#include "core/PhoneBackup.h"

#include <QWidget>

#include <functional>

class ExplorerModel;
class BackupPhotoGrid;
class RowListView;
class QCheckBox;
class QLabel;
class QLineEdit;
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
    void build();
    void sync();
    void syncHeader();
    void syncPhotos();
    void syncFiles();
    void syncConversations();
    void syncPhotoBar();

    const PhoneBackup m_backup;
    std::function<void()> m_onBack;
    ExplorerModel* m_model;
    bool m_openStarted = false;

    QVBoxLayout* m_headerItems = nullptr;
    NeonCard* m_passwordCard = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    NeonCard* m_loadingCard = nullptr;
    NeonCard* m_failedCard = nullptr;
    QLabel* m_failedText = nullptr;
    QWidget* m_tabBar = nullptr;

    QWidget* m_photosTab = nullptr;
    NeonCard* m_photosEmpty = nullptr;
    QLabel* m_photosSummary = nullptr;
    BackupPhotoGrid* m_grid = nullptr;
    QWidget* m_showMoreRow = nullptr;
    QWidget* m_photoBar = nullptr;

    QWidget* m_filesTab = nullptr;
    QWidget* m_domainsPart = nullptr;
    RowListView* m_domainList = nullptr;
    QWidget* m_folderPart = nullptr;
    QWidget* m_breadcrumb = nullptr;
    QLabel* m_folderEmpty = nullptr;
    RowListView* m_folderList = nullptr;
    QString m_listingShown;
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
