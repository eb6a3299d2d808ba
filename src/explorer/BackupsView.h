#pragma once
// The page "Explorer les sauvegardes": the phone backups of the backup folder, as the first
// look into it when the page comes on screen found them (or help when there is none or when
// the folder may not be read), each opening its explorer in place of the list until the
// explorer's back button. The page never changes a backup; the scan and the opened backup are
// state of the page itself.

#include "core/BackupScan.h"

#include <QWidget>

#include <optional>

class BackupExplorerView;
class QVBoxLayout;

class BackupsView : public QWidget {
    Q_OBJECT
public:
    explicit BackupsView(QWidget* parent = nullptr);
    const BackupScan& result() const { return m_result; }
    bool loaded() const { return m_loaded; }
    // The explorer of the opened backup, or nothing while the list is shown.
    BackupExplorerView* explorer() const { return m_explorer; }
    void openBackup(const PhoneBackup& backup);
    // Scans the backup folder again.
    void rescan();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showList();
    void rebuildList();
    QString details(const PhoneBackup& backup) const;

    BackupScan m_result = BackupScan::empty();
    bool m_loaded = false;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    BackupExplorerView* m_explorer = nullptr;
};
