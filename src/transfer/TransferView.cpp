/*
 * Builds the transfer page: one card hands files to AirDrop, the other serves files over the local
 * Wi-Fi. Actions on the page change its members or the server, and sync then redraws both cards
 * from that state; the server's changed signal leads to sync as well. Items picked for Wi-Fi first
 * go through a background preparation, whose result becomes the list that startWifiServer serves.
 * Each card's rebuild keeps a text key of what it last drew, so a sync that changes nothing there
 * leaves its widgets in place.
 */
#include "transfer/TransferView.h"

#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/Sharing.h"
#include "i18n/Localizer.h"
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
#include "transfer/FileServer.h"
#include "transfer/TransferLog.h"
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
    // 170 is the 150 of the code plus a margin of 10 on both sides; paintEvent uses the same
    // numbers, so they must change together.
    explicit QrView(QImage image) : RoundedPanel(Qt::white, 10), m_image(std::move(image)) {
        setFixedSize(170, 170);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so that the code lands on top of its panel.
        RoundedPanel::paintEvent(event);
        QPainter painter(this);
        // Smoothing would blur the edges between dark and light squares when the image is scaled,
        // and make the code harder to scan.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(10, 10, 150, 150), m_image);
    }

private:
    QImage m_image;
};

// A file: the icon the desktop gives for it (18 × 18) and its name.
QWidget* fileRow(const QString& path, const QString& shownName, const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    QHBoxLayout* layout = flushRow(row, 8);
    // One provider is shared by the rows. It is built at the first call rather than at program
    // start, when no application object exists yet.
    static QFileIconProvider provider;
    auto* icon = new QLabel;
    icon->setFixedSize(18, 18);
    icon->setPixmap(provider.icon(QFileInfo(path)).pixmap(18, 18));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(textLabel(shownName, Fonts::system(13), Theme::text), 1, Qt::AlignVCenter);
    return row;
}

// For the AirDrop list, which is kept as plain paths: the name shown is the last part of the path.
QWidget* fileRows(const QStringList& files, const QString& rowName) {
    auto* rows = new QWidget;
    QVBoxLayout* layout = flushColumn(rows, 6);
    for (const QString& file : files)
        layout->addWidget(fileRow(file, QFileInfo(file).fileName(), rowName));
    return rows;
}

// The files to serve, each under the name it was picked with.
QWidget* fileRows(const QList<ServedFile>& files, const QString& rowName) {
    auto* rows = new QWidget;
    QVBoxLayout* layout = flushColumn(rows, 6);
    for (const ServedFile& file : files)
        layout->addWidget(fileRow(file.path, file.name, rowName));
    return rows;
}

// A card's header: its symbol and its title.
QWidget* header(const QString& symbol, const QString& title) {
    auto* row = new QWidget;
    row->setLayout(symbolTitleRow(symbol, 20, title));
    return row;
}

// Adds an empty holder to the card and returns its column, so that a rebuild can clear that column
// without touching the header and the message labels around it.
QVBoxLayout* body(QVBoxLayout* card) {
    auto* holder = new QWidget;
    card->addWidget(holder);
    return flushColumn(holder, 12);
}

} // namespace

TransferView::TransferView(QWidget* parent) : QWidget(parent) {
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
            textLabel(say("AirDrop n'existe pas sur cet ordinateur\u00a0: utilise l'envoi par Wi-Fi local"),
                      Fonts::system(13), Theme::muted, true, QStringLiteral("airdropUnavailable")));
    m_airdropBody = body(airdrop->contentLayout());
    m_airdropNoticeLabel = textLabel({}, Fonts::system(12.5, QFont::DemiBold), Theme::mint, true,
                                   QStringLiteral("airdropNotice"));
    airdrop->contentLayout()->addWidget(m_airdropNoticeLabel);
    page->addWidget(airdrop);

    auto* wifi = new NeonCard(QStringLiteral("wifiCard"), 12);
    wifi->contentLayout()->addWidget(header(QStringLiteral("wifi"), say("Gros fichier par Wi-Fi local")));
    wifi->contentLayout()->addWidget(
        textLabel(say("Pour les fichiers et les dossiers, même très gros. Rien ne passe par Internet\u00a0: "
                      "l'ordinateur et l'iPhone doivent juste être sur le même Wi-Fi. Un dossier choisi est "
                      "d'abord compressé en un seul fichier .zip, pour un envoi fiable en une fois."),
                  Fonts::system(13), Theme::muted));
    m_wifiBody = body(wifi->contentLayout());
    m_wifiFailedLabel =
        textLabel({}, Fonts::system(12.5, QFont::DemiBold), Theme::coral, true, QStringLiteral("wifiFailed"));
    wifi->contentLayout()->addWidget(m_wifiFailedLabel);
    m_wifiStatusLabel =
        textLabel({}, Fonts::system(12.5, QFont::DemiBold), Theme::mint, true, QStringLiteral("wifiStatus"));
    wifi->contentLayout()->addWidget(m_wifiStatusLabel);
    page->addWidget(wifi);
    page->addStretch(1);

    // This comes after both bodies and the three message labels are made, since sync writes to
    // them. The server is made only at the first start, so sync treats a null one as not running
    // and without a status.
    sync();
    OuterRoom::reservePage(this);
}

TransferView::~TransferView() {
    // Leaving the page closes the listener; the server and its connections go with the page.
    // The widgets are going too: nothing is redrawn.
    if (!m_server)
        return;
    // This must come before stop: a changed signal sent while stopping would otherwise run sync on
    // a page that is being destroyed.
    disconnect(m_server, nullptr, this, nullptr);
    m_server->stop();
}

// Brings the whole page in line with the members and the server. Code that changes a member shown
// on the page calls it last, once the state is complete; two calls in a row give the same page.
void TransferView::sync() {
    rebuildAirdropBody();
    m_airdropNoticeLabel->setText(m_airdropNotice.value_or(QString()));
    m_airdropNoticeLabel->setVisible(m_airdropNotice.has_value());
    rebuildWifiBody();
    m_wifiFailedLabel->setText(m_wifiFailures.join(u'\n'));
    const bool running = m_server && m_server->isRunning();
    // The failures belong to the file list: they are hidden while a new choice is prepared and
    // while the server runs, and show again at the first sync after it stops, because the list of
    // failures is kept.
    m_wifiFailedLabel->setVisible(!m_wifiFailures.isEmpty() && !m_preparingWifiFiles && !running);
    const std::optional<QString> status = m_server ? m_server->status() : std::nullopt;
    m_wifiStatusLabel->setText(status.value_or(QString()));
    setTextColor(m_wifiStatusLabel, m_server && m_server->statusIsFailure() ? Theme::coral : Theme::mint);
    m_wifiStatusLabel->setVisible(status.has_value());
}

void TransferView::rebuildAirdropBody() {
    // A null character cannot occur in a file path, so it keeps the paths apart: "a" and "bc" give
    // another key than "ab" and "c", which plain joining would confuse.
    const QString shown = m_airdropFiles.join(QChar(0));
    // The count test matters on the first call: an empty list gives an empty key, equal to one
    // that was never set, while the body still has no button.
    if (shown == m_airdropShown && m_airdropBody->count() > 0)
        return;
    m_airdropShown = shown;
    clearLayout(m_airdropBody);
    if (!Sharing::canSendToNearbyDevice()) {
        // The handler is empty because the button is disabled just below and takes no clicks.
        QWidget* send =
            namedButton(say("Envoyer par AirDrop"), false, QStringLiteral("airdropSendButton"), [] {});
        send->setEnabled(false);
        m_airdropBody->addWidget(buttonRow({send}));
        return;
    }
    if (m_airdropFiles.isEmpty()) {
        m_airdropBody->addWidget(
            buttonRow({namedButton(say("Choisir un ou plusieurs fichiers…"), false,
                                   QStringLiteral("airdropChooseButton"), [this] { pickAirdropFiles(); })}));
        return;
    }
    m_airdropBody->addWidget(fileRows(m_airdropFiles, QStringLiteral("airdropFileRow")));
    m_airdropBody->addWidget(buttonRow({
        namedButton(say("Envoyer par AirDrop"), true, QStringLiteral("airdropSendButton"),
                    [this] { sendAirDrop(); }),
        namedButton(say("Changer"), false, QStringLiteral("airdropChangeButton"),
                    [this] { pickAirdropFiles(); }),
        namedButton(say("Vider"), false, QStringLiteral("airdropClearButton"),
                    [this] {
                        m_airdropFiles.clear();
                        m_airdropNotice.reset();
                        // Kept last in the handler, because sync rebuilds the body that holds this
                        // very button.
                        sync();
                    }),
    }));
}

// Draws one of four states: preparing, server running, files chosen, nothing chosen. The key and
// the drawing code test the same conditions in the same order; a state added to one and not the
// other could make the early return keep an outdated body on the page.
void TransferView::rebuildWifiBody() {
    // The card's states, in the order they are tested.
    QString shown;
    // The running key holds the address and whether there is a QR image, so the body is drawn
    // again when the address changes or the image appears.
    if (m_preparingWifiFiles)
        shown = QStringLiteral("preparing");
    else if (m_server && m_server->isRunning())
        shown = QStringLiteral("running\n") + m_server->urlString().value_or(QString()) +
                (m_server->qrImage() ? QStringLiteral("\nqr") : QString());
    else {
        shown = QStringLiteral("list");
        // For /a and /b the key is "list", a null character, "/a", a null character, "/b". Names
        // are left out, yet a new choice still redraws the list even with the same paths, because
        // the preparing state is drawn in between and replaces the stored key.
        for (const ServedFile& file : m_wifiFiles)
            shown += QChar(0) + file.path;
    }
    if (shown == m_wifiShown && m_wifiBody->count() > 0)
        return;
    m_wifiShown = shown;
    clearLayout(m_wifiBody);

    // This state shows no button, so a second preparation cannot be started from the card while
    // one is under way.
    if (m_preparingWifiFiles) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("wifiPreparing"));
        QHBoxLayout* layout = flushRow(row, 8);
        layout->addWidget(new Spinner, 0, Qt::AlignVCenter);
        layout->addWidget(
            textLabel(say("Préparation du dossier (compression)…"), Fonts::system(13), Theme::muted), 1,
            Qt::AlignVCenter);
        m_wifiBody->addWidget(row);
        return;
    }

    if (m_server && m_server->isRunning()) {
        m_wifiBody->addWidget(
            textLabel(say("Sur l'iPhone\u00a0: ouvre l'appareil photo et vise ce code QR, ou ouvre Safari et "
                          "tape l'adresse en dessous."),
                      Fonts::system(13), Theme::muted, true, QStringLiteral("wifiInstructions")));
        auto* row = new QWidget;
        QHBoxLayout* columns = flushRow(row, 18);
        // The image and the address are optional and tested separately, so without an image the
        // address and the stop button still show, moved to the left edge.
        if (const auto& image = m_server->qrImage()) {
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
        if (const auto& url = m_server->urlString()) {
            QFont mono = Fonts::system(13);
            // The families are tried in order; the style hint below asks for another fixed-width
            // font when neither is installed.
            mono.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono")});
            mono.setStyleHint(QFont::Monospace);
            auto* address = textLabel(*url, mono, Theme::mint, true, QStringLiteral("wifiUrl"));
            // The address stays on one line, since a break in the middle could be taken for part
            // of it when it is typed on the phone.
            address->setWordWrap(false);
            address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            sideLayout->addWidget(address);
        }
        // The handler does not call sync: the redraw comes through the server's changed signal,
        // connected in startWifiServer.
        sideLayout->addWidget(buttonRow({namedButton(say("Arrêter"), false, QStringLiteral("wifiStopButton"),
                                                     [this] { m_server->stop(); })}));
        columns->addWidget(side, 0, Qt::AlignTop);
        columns->addStretch(1);
        m_wifiBody->addWidget(row);
        return;
    }

    // Entries that were not found get a row here too; the reason stands in the failure label under
    // the body.
    if (!m_wifiFiles.isEmpty()) {
        m_wifiBody->addWidget(fileRows(m_wifiFiles, QStringLiteral("wifiFileRow")));
        m_wifiBody->addWidget(buttonRow({
            namedButton(say("Démarrer l'envoi"), true, QStringLiteral("wifiStartButton"),
                        [this] { startWifiServer(); }),
            namedButton(say("Changer de fichiers"), false, QStringLiteral("wifiChangeButton"),
                        [this] { pickWifiFiles(); }),
            namedButton(say("Vider"), false, QStringLiteral("wifiClearButton"),
                        [this] {
                            m_wifiFiles.clear();
                            // The failures speak of the list just emptied, so they go with it.
                            m_wifiFailures.clear();
                            sync();
                        }),
        }));
        return;
    }

    m_wifiBody->addWidget(
        buttonRow({namedButton(say("Choisir un ou plusieurs fichiers…"), false,
                               QStringLiteral("wifiChooseButton"), [this] { pickWifiFiles(); })}));
}

void TransferView::pickAirdropFiles() {
    const QStringList chosen = FileDialog::openFiles(this, say("Choisir"), QString());
    // An empty result, as from a cancelled dialog, keeps the former files and their notice.
    if (chosen.isEmpty())
        return;
    m_airdropFiles = chosen;
    // The notice was about sending the previous files.
    m_airdropNotice.reset();
    sync();
}

void TransferView::sendAirDrop() {
    if (m_airdropFiles.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& file : m_airdropFiles)
        urls << FileNames::urlOf(file);
    // The notice follows the result of the call: true asks the user to pick the phone in the
    // AirDrop window, false points to the Wi-Fi card. The files stay listed either way, so they
    // can be sent again.
    m_airdropNotice =
        Sharing::sendToNearbyDevice(urls)
            ? say("Choisis l'iPhone dans la fenêtre AirDrop qui vient de s'ouvrir.")
            : say("AirDrop n'existe pas sur cet ordinateur\u00a0: utilise l'envoi par Wi-Fi local");
    sync();
}

void TransferView::startWifiServer() {
    // The server is made once and reused by later starts, so the signal is connected a single
    // time; connecting at each start would run sync several times per change.
    if (!m_server) {
        m_server = FileServer::make(this);
        m_server->setObjectName(QStringLiteral("wifiServer"));
        connect(m_server, &FileServer::changed, this, &TransferView::sync);
    }
    // The whole list is passed, entries that were not found included. No sync follows here, as the
    // redraw comes with the changed signal.
    m_server->start(m_wifiFiles);
}

void TransferView::pickWifiFiles() {
    // Stopping comes before the dialog, so even a cancelled choice leaves the server stopped; the
    // former files stay listed and can be served again with a new start.
    if (m_server)
        m_server->stop();
    const QStringList chosen = FileDialog::openItems(this, say("Choisir"), say("Choisir"), QString());
    if (chosen.isEmpty())
        return;
    // Set and drawn before the job begins, so that the spinner shows while it runs. Both ways out
    // of the callback below must clear it before their sync, or the card would stay on the
    // spinner.
    m_preparingWifiFiles = true;
    sync();
    // The background function captures a copy of the chosen paths and nothing of the page; the
    // members are changed only in the second function, which receives the result.
    m_jobs.run(
        this, [chosen](const Background::Stop& stop) { return WifiTransferPrep::prepare(chosen, stop); },
        [this](WifiTransferPrep::Prepared prepared) {
            // A stopped preparation changes neither the files nor the failures, so the card
            // returns to the former list.
            if (prepared.stopped) {
                m_preparingWifiFiles = false;
                sync();
                return;
            }
            m_wifiFiles = std::move(prepared.files);
            // The messages are built afresh for each preparation: first the items that cannot be
            // served, then the folders that could not be compressed.
            m_wifiFailures.clear();
            for (const ServedFile& file : m_wifiFiles)
                if (!file.found)
                    m_wifiFailures << Localizer::text(
                        file.refusal == ServedFile::Refusal::notAFile
                            ? QStringLiteral("«\u00a0%@\u00a0» ne sera pas envoyé\u00a0: ce n'est pas un "
                                             "fichier ordinaire.")
                            : QStringLiteral(
                                  "«\u00a0%@\u00a0» ne sera pas envoyé\u00a0: il est introuvable."),
                        {FileNames::shown(file.name)});
            // The path is cleaned first because a trailing slash would leave the name empty:
            // "/home/Photos/" becomes "/home/Photos", whose file name is "Photos".
            for (const auto& failure : prepared.failed)
                m_wifiFailures << Localizer::text(
                    QStringLiteral("Impossible de compresser le dossier «\u00a0%@\u00a0»\u00a0: %@"),
                    {QFileInfo(QDir::cleanPath(failure.folder)).fileName(), failure.cause});
            // Cleared before sync, which would otherwise draw the spinner again and keep the
            // failures hidden.
            m_preparingWifiFiles = false;
            sync();
        },
        Background::Leaving::letFinish);
}
