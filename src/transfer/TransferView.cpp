#include "transfer/TransferView.h"

#include "platform/Background.h"
#include "platform/Sharing.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/RoundedPanel.h"
#include "shell/look/Spinner.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/FileDialog.h"
#include "transfer/LocalFileServer.h"
#include "transfer/WifiTransferPrep.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString say(const char* french) {
    return Localizer::text(QString::fromUtf8(french));
}

// The QR code: drawn without smoothing at 150 × 150 on a white square with a 10-point margin,
// corners rounded (radius 10).
class QrView : public RoundedPanel {
public:
    explicit QrView(QImage image) : RoundedPanel(Qt::white, 10), image(std::move(image)) {
        setFixedSize(170, 170);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        RoundedPanel::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(10, 10, 150, 150), image);
    }

private:
    QImage image;
};

// A file: the icon the desktop gives for it (18 × 18) and its name.
QWidget* fileRow(const QString& path, const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    QHBoxLayout* layout = flushRow(row, 8);
    static QFileIconProvider provider;
    auto* icon = new QLabel;
    icon->setFixedSize(18, 18);
    icon->setPixmap(provider.icon(QFileInfo(path)).pixmap(18, 18));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(textLabel(QFileInfo(path).fileName(), Fonts::system(13), Theme::text), 1,
                      Qt::AlignVCenter);
    return row;
}

QWidget* fileRows(const QStringList& files, const QString& rowName) {
    auto* rows = new QWidget;
    QVBoxLayout* layout = flushColumn(rows, 6);
    for (const QString& file : files)
        layout->addWidget(fileRow(file, rowName));
    return rows;
}

// A card's header: its symbol and its title.
QWidget* header(const QString& symbol, const QString& title) {
    auto* row = new QWidget;
    row->setLayout(symbolTitleRow(symbol, 20, title));
    return row;
}

QVBoxLayout* body(QVBoxLayout* card) {
    auto* holder = new QWidget;
    card->addWidget(holder);
    return flushColumn(holder, 12);
}

} // namespace

TransferView::TransferView(QWidget* parent) : QWidget(parent), server(new LocalFileServer(this)) {
    server->setObjectName(QStringLiteral("wifiServer"));
    QVBoxLayout* page = flushColumn(this, 20);
    page->addWidget(pageTitle(say("Vers l'iPhone"), QStringLiteral("transferTitle")));
    page->addWidget(textLabel(say("Envoie des fichiers de ton ordinateur vers ton iPhone par le Wi-Fi local, "
                                  "même les gros fichiers."),
                              Fonts::system(14), Theme::muted));

    auto* airdrop = new NeonCard(QStringLiteral("airdropCard"), 12);
    // AirDrop keeps its place; where the desktop cannot send to a nearby phone, its one button is
    // disabled and a line says why.
    const bool nearby = Sharing::canSendToNearbyDevice();
    airdrop->contentLayout()->addWidget(
        header(QStringLiteral("square.and.arrow.up"),
               nearby ? say("Envoyer par AirDrop") : say("AirDrop (indisponible)")));
    if (!nearby)
        airdrop->contentLayout()->addWidget(
            textLabel(say("AirDrop n'existe pas sur cet ordinateur : utilise l'envoi par Wi-Fi local"),
                      Fonts::system(13), Theme::muted, true, QStringLiteral("airdropUnavailable")));
    airdropBody = body(airdrop->contentLayout());
    airdropNoticeLabel = textLabel({}, Fonts::system(12.5, QFont::DemiBold), Theme::mint, true,
                                   QStringLiteral("airdropNotice"));
    airdrop->contentLayout()->addWidget(airdropNoticeLabel);
    page->addWidget(airdrop);

    auto* wifi = new NeonCard(QStringLiteral("wifiCard"), 12);
    wifi->contentLayout()->addWidget(header(QStringLiteral("wifi"), say("Gros fichier par Wi-Fi local")));
    wifi->contentLayout()->addWidget(
        textLabel(say("Pour les fichiers et les dossiers, même très gros. Rien ne passe par Internet : "
                      "l'ordinateur et l'iPhone doivent juste être sur le même Wi-Fi. Un dossier choisi est "
                      "d'abord compressé en un seul fichier .zip, pour un envoi fiable en une fois."),
                  Fonts::system(13), Theme::muted));
    wifiBody = body(wifi->contentLayout());
    wifiFailedLabel =
        textLabel({}, Fonts::system(12.5, QFont::DemiBold), Theme::coral, true, QStringLiteral("wifiFailed"));
    wifi->contentLayout()->addWidget(wifiFailedLabel);
    wifiStatusLabel =
        textLabel({}, Fonts::system(12.5, QFont::DemiBold), Theme::mint, true, QStringLiteral("wifiStatus"));
    wifi->contentLayout()->addWidget(wifiStatusLabel);
    page->addWidget(wifi);
    page->addStretch(1);

    connect(server, &LocalFileServer::changed, this, &TransferView::sync);
    sync();
    OuterRoom::reservePage(this);
}

TransferView::~TransferView() {
    // Leaving the page closes the listener; the server and its connections go with the page.
    // The widgets are going too: nothing is redrawn.
    disconnect(server, nullptr, this, nullptr);
    server->stop();
}

void TransferView::sync() {
    rebuildAirdropBody();
    airdropNoticeLabel->setText(airdropNotice.value_or(QString()));
    airdropNoticeLabel->setVisible(airdropNotice.has_value());
    rebuildWifiBody();
    wifiFailedLabel->setText(wifiFailures.join(u'\n'));
    wifiFailedLabel->setVisible(!wifiFailures.isEmpty() && !preparingWifiFiles && !server->isRunning());
    wifiStatusLabel->setText(server->status().value_or(QString()));
    wifiStatusLabel->setVisible(server->status().has_value());
}

void TransferView::rebuildAirdropBody() {
    const QString shown = airdropFiles.join(QChar(0));
    if (shown == airdropShown && airdropBody->count() > 0)
        return;
    airdropShown = shown;
    clearLayout(airdropBody);
    if (!Sharing::canSendToNearbyDevice()) {
        QWidget* send =
            namedButton(say("Envoyer par AirDrop"), false, QStringLiteral("airdropSendButton"), [] {});
        send->setEnabled(false);
        airdropBody->addWidget(buttonRow({send}));
        return;
    }
    if (airdropFiles.isEmpty()) {
        airdropBody->addWidget(
            buttonRow({namedButton(say("Choisir un ou plusieurs fichiers…"), false,
                                   QStringLiteral("airdropChooseButton"), [this] { pickAirdropFiles(); })}));
        return;
    }
    airdropBody->addWidget(fileRows(airdropFiles, QStringLiteral("airdropFileRow")));
    airdropBody->addWidget(buttonRow({
        namedButton(say("Envoyer par AirDrop"), true, QStringLiteral("airdropSendButton"),
                    [this] { sendAirDrop(); }),
        namedButton(say("Changer"), false, QStringLiteral("airdropChangeButton"),
                    [this] { pickAirdropFiles(); }),
        namedButton(say("Vider"), false, QStringLiteral("airdropClearButton"),
                    [this] {
                        airdropFiles.clear();
                        airdropNotice.reset();
                        sync();
                    }),
    }));
}

void TransferView::rebuildWifiBody() {
    // The card's states, in the order they are tested.
    QString shown;
    if (preparingWifiFiles)
        shown = QStringLiteral("preparing");
    else if (server->isRunning())
        shown = QStringLiteral("running\n") + server->urlString().value_or(QString()) +
                (server->qrImage() ? QStringLiteral("\nqr") : QString());
    else
        shown = QStringLiteral("list\n") + wifiFiles.join(QChar(0));
    if (shown == wifiShown && wifiBody->count() > 0)
        return;
    wifiShown = shown;
    clearLayout(wifiBody);

    if (preparingWifiFiles) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("wifiPreparing"));
        QHBoxLayout* layout = flushRow(row, 8);
        layout->addWidget(new Spinner, 0, Qt::AlignVCenter);
        layout->addWidget(
            textLabel(say("Préparation du dossier (compression)…"), Fonts::system(13), Theme::muted), 1,
            Qt::AlignVCenter);
        wifiBody->addWidget(row);
        return;
    }

    if (server->isRunning()) {
        wifiBody->addWidget(
            textLabel(say("Sur l'iPhone : ouvre l'appareil photo et vise ce code QR, ou ouvre Safari et "
                          "tape l'adresse en dessous."),
                      Fonts::system(13), Theme::muted, true, QStringLiteral("wifiInstructions")));
        auto* row = new QWidget;
        QHBoxLayout* columns = flushRow(row, 18);
        if (const auto& image = server->qrImage()) {
            auto* qr = new QWidget;
            qr->setObjectName(QStringLiteral("wifiQrBlock"));
            QVBoxLayout* stack = flushColumn(qr, 6);
            auto* code = new QrView(*image);
            code->setObjectName(QStringLiteral("wifiQrCode"));
            stack->addWidget(code, 0, Qt::AlignHCenter);
            auto* caption = textLabel(say("Code QR"), Fonts::system(12, QFont::DemiBold), Theme::muted);
            caption->setAlignment(Qt::AlignHCenter);
            stack->addWidget(caption, 0, Qt::AlignHCenter);
            columns->addWidget(qr, 0, Qt::AlignTop);
        }
        auto* side = new QWidget;
        QVBoxLayout* sideLayout = flushColumn(side, 10);
        if (const auto& url = server->urlString()) {
            QFont mono = Fonts::system(13);
            mono.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono")});
            mono.setStyleHint(QFont::Monospace);
            auto* address = textLabel(*url, mono, Theme::mint, true, QStringLiteral("wifiUrl"));
            address->setWordWrap(false);
            address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            sideLayout->addWidget(address);
        }
        sideLayout->addWidget(buttonRow({namedButton(say("Arrêter"), false, QStringLiteral("wifiStopButton"),
                                                     [this] { server->stop(); })}));
        columns->addWidget(side, 0, Qt::AlignTop);
        columns->addStretch(1);
        wifiBody->addWidget(row);
        return;
    }

    if (!wifiFiles.isEmpty()) {
        wifiBody->addWidget(fileRows(wifiFiles, QStringLiteral("wifiFileRow")));
        wifiBody->addWidget(buttonRow({
            namedButton(say("Démarrer l'envoi"), true, QStringLiteral("wifiStartButton"),
                        [this] { server->start(wifiFiles); }),
            namedButton(say("Changer de fichiers"), false, QStringLiteral("wifiChangeButton"),
                        [this] { pickWifiFiles(); }),
            namedButton(say("Vider"), false, QStringLiteral("wifiClearButton"),
                        [this] {
                            wifiFiles.clear();
                            wifiFailures.clear();
                            sync();
                        }),
        }));
        return;
    }

    wifiBody->addWidget(
        buttonRow({namedButton(say("Choisir un ou plusieurs fichiers…"), false,
                               QStringLiteral("wifiChooseButton"), [this] { pickWifiFiles(); })}));
}

void TransferView::pickAirdropFiles() {
    const QStringList chosen = FileDialog::openFiles(this, say("Choisir"), QString());
    if (chosen.isEmpty())
        return;
    airdropFiles = chosen;
    airdropNotice.reset();
    sync();
}

void TransferView::sendAirDrop() {
    if (airdropFiles.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& file : airdropFiles)
        urls << QUrl::fromLocalFile(file);
    airdropNotice = Sharing::sendToNearbyDevice(urls)
                        ? say("Choisis l'iPhone dans la fenêtre AirDrop qui vient de s'ouvrir.")
                        : say("AirDrop n'existe pas sur cet ordinateur : utilise l'envoi par Wi-Fi local");
    sync();
}

void TransferView::pickWifiFiles() {
    server->stop();
    const QStringList chosen = FileDialog::openItems(this, say("Choisir"), say("Choisir"), QString());
    if (chosen.isEmpty())
        return;
    preparingWifiFiles = true;
    sync();
    m_jobs.run(
        this, [chosen](const Background::Stop& stop) { return WifiTransferPrep::prepare(chosen, stop); },
        [this](WifiTransferPrep::Prepared prepared) {
            if (prepared.stopped) {
                preparingWifiFiles = false;
                sync();
                return;
            }
            wifiFiles = std::move(prepared.files);
            wifiFailures.clear();
            for (const auto& failure : prepared.failed)
                wifiFailures << Localizer::text(QStringLiteral("Impossible de compresser le dossier « %@ » : %@"),
                                                {QFileInfo(QDir::cleanPath(failure.folder)).fileName(), failure.cause});
            preparingWifiFiles = false;
            sync();
        });
}
