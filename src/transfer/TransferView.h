#pragma once
// The "Mac vers iPhone" page: one card hands files to the nearby-device service of the system
// (AirDrop on the Mac; on this desktop it answers that it is not there), the other serves files
// and zipped folders to the phone's browser over the local network. The page makes its server
// the first time it starts one (the server's module is loaded then, not with the page), owns it
// and stops it when it goes.

#include "platform/Background.h"
#include "transfer/ServedFile.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class FileServer;
class QVBoxLayout;
class QLabel;

class TransferView : public QWidget {
    Q_OBJECT
public:
    explicit TransferView(QWidget* parent = nullptr);
    ~TransferView() override;

    // Reads the state and the server and updates the cards.
    void sync();

private:
    void pickAirdropFiles();
    void sendAirDrop();
    void pickWifiFiles();
    void startWifiServer();
    void rebuildAirdropBody();
    void rebuildWifiBody();

    FileServer* m_server = nullptr; // none before the first start
    QStringList m_airdropFiles;
    std::optional<QString> m_airdropNotice;
    QList<ServedFile> m_wifiFiles;
    QStringList m_wifiFailures; // one line for each picked folder that could not be archived
    bool m_preparingWifiFiles = false;

    QVBoxLayout* m_airdropBody = nullptr;
    QLabel* m_airdropNoticeLabel = nullptr;
    QVBoxLayout* m_wifiBody = nullptr;
    QLabel* m_wifiFailedLabel = nullptr;
    QLabel* m_wifiStatusLabel = nullptr;
    QString m_airdropShown; // what the AirDrop body shows now, to rebuild it only on a change
    QString m_wifiShown;
    // Last: the work still going is stopped when the owner goes (none of it reads the owner).
    Background::Jobs m_jobs;
};
