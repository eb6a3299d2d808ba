#pragma once
// The "Mac vers iPhone" page: one card hands files to the nearby-device service of the system
// (AirDrop on the Mac; on this desktop it answers that it is not there), the other serves files
// and zipped folders to the phone's browser over the local network. The page owns its server
// and stops it when it goes.

#include "platform/Background.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class LocalFileServer;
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
    void rebuildAirdropBody();
    void rebuildWifiBody();

    LocalFileServer* server;
    QStringList airdropFiles;
    std::optional<QString> airdropNotice;
    QStringList wifiFiles;
    QStringList wifiFailures; // one line for each picked folder that could not be archived
    bool preparingWifiFiles = false;

    QVBoxLayout* airdropBody = nullptr;
    QLabel* airdropNoticeLabel = nullptr;
    QVBoxLayout* wifiBody = nullptr;
    QLabel* wifiFailedLabel = nullptr;
    QLabel* wifiStatusLabel = nullptr;
    QString airdropShown; // what the AirDrop body shows now, to rebuild it only on a change
    QString wifiShown;
    // Last: the work still going is stopped and waited for before the members it reads go.
    Background::Jobs m_jobs;
};
