/*
 * Builds the sheet for one PDF and ties its buttons to the print, file manager, mail and sharing
 * helpers. The constructor lays out the widgets once, then sync() fills them from the model's
 * viewing path and send note, and the owner calls sync() again when the model changes. The
 * handlers read m_path when they are clicked, so one set of buttons serves whatever file sync()
 * stored last. Closing goes through the model too: both the close button and done() clear its
 * viewing value. The model is held as a plain pointer and must outlive the sheet.
 */
#include "conversations/PDFViewerSheet.h"

#include "conversations/ConversationsLog.h"
#include "conversations/ConversationsModel.h"
#include "platform/FileNames.h"
#include "platform/Sharing.h"
#include "platform/SystemSettings.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/AppAutomation.h"
#include "shell/shared/PDFActions.h"
#include "shell/shared/PDFPreview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The share link: an outlined label that opens the menu of this desktop's share services.
class ShareLink : public QAbstractButton {
public:
    explicit ShareLink(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(Localizer::text("Partager…"));
        setFont(Fonts::system(14, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    // The text is centred when painted, so the added 36 and 20 become 18 points of room at each
    // side and 10 above and below. The last 2 leave space for the outline.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 36 + 2, metrics.height() + 20 + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        painter.setPen(Theme::mint);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        painter.setPen(QPen(Theme::mint, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The pen is 1.5 wide and straddles the path by 0.75 on each side. Pulling the rectangle
        // in by 1 keeps the outer half inside the widget, where it is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
};

// The layout is created without a parent. It gets its owner when the caller passes it to
// addLayout, which also gives its widgets their parent.
QHBoxLayout* row(int spacing, QMargins margins) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

const QStringList whatsAppIDs{QStringLiteral("net.whatsapp.WhatsApp"), QStringLiteral("desktop.WhatsApp")};
const QStringList telegramIDs{QStringLiteral("ru.keepcoder.Telegram"),
                              QStringLiteral("org.telegram.desktop")};

} // namespace

// Every widget that sync() touches is created here, so the call to sync() has to stay last. Rows
// appear in the order they are added to the stack.
PDFViewerSheet::PDFViewerSheet(ConversationsModel* m, QWidget* parent) : QDialog(parent), m_model(m) {
    setObjectName(QStringLiteral("pdfViewerSheet"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(820, 700);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::background);
    palette.setColor(QPalette::WindowText, Theme::text);
    setPalette(palette);

    QVBoxLayout* stack = flushColumn(this, 0);

    // Title row.
    auto* titleRow = row(10, {14, 14, 14, 0});
    m_title = new ElidedLabel;
    m_title->setObjectName(QStringLiteral("viewerTitle"));
    m_title->setFont(Fonts::system(14, QFont::DemiBold));
    m_title->setColor(Theme::text);
    titleRow->addWidget(m_title, 1);
    // Clears the model's viewing value and does not call done() itself, so the sheet goes away
    // only when something reacts to that change.
    auto* close = namedButton(Localizer::text("Fermer"), true, QStringLiteral("viewerCloseButton"),
                              [this] { m_model->setViewing(std::nullopt); });
    titleRow->addWidget(close);
    stack->addLayout(titleRow);

    // Actions.
    auto* actions = row(8, {14, 10, 14, 0});
    // The action is left empty because the handler needs the button itself, and that pointer
    // exists only once namedButton has returned. It is connected just below.
    auto* print = namedButton(Localizer::text("Imprimer"), true, QStringLiteral("viewerPrintButton"), {});
    // The button says it is busy while the PDF is read for the dialog.
    connect(print, &QAbstractButton::clicked, this, [this, print] { PDFActions::printPDF(m_path, print); });
    auto* saveAs =
        namedButton(Localizer::text("Enregistrer sous…"), false, QStringLiteral("viewerSaveAsButton"),
                    [this] { PDFActions::saveAs(m_path, this); });
    auto* reveal = namedButton(
        Localizer::text("Afficher dans le dossier"), false, QStringLiteral("viewerRevealButton"), [this] {
            if (!Workspace::showInFileManager({FileNames::urlOf(m_path)}))
                qCWarning(lcConversations) << "The file manager could not be asked to show the PDF";
        });
    auto* shareLink = new ShareLink;
    shareLink->setObjectName(QStringLiteral("viewerShareButton"));
    connect(shareLink, &QAbstractButton::clicked, this, [this, shareLink] { share(shareLink); });
    // The casts give the braces one element type. Without them the list would mix MintButton and
    // ShareLink pointers, and its type could not be deduced.
    for (QWidget* widget : {static_cast<QWidget*>(print), static_cast<QWidget*>(saveAs),
                            static_cast<QWidget*>(reveal), static_cast<QWidget*>(shareLink)})
        actions->addWidget(widget);
    actions->addStretch();
    stack->addLayout(actions);
    // A share or compose service this desktop lacks is shown disabled, and one line says why.
    const bool canShare = Sharing::hasServices();
    shareLink->setEnabled(canShare);

    // Sending.
    auto* send = row(8, {14, 8, 14, 4});
    send->addWidget(textLabel(Localizer::text("Envoyer par\u00a0:"), Fonts::system(13, QFont::DemiBold),
                              Theme::muted, false));
    // The reply may come after the model is gone, so the inner callback holds a QPointer and
    // checks it, and it does not capture the sheet. The two buttons below capture sendTo by value
    // because this local ends with the constructor.
    const auto sendTo = [this](const QStringList& ids, const QString& name) {
        QPointer<ConversationsModel> target(m_model);
        AppAutomation::sendFile(FileNames::urlOf(m_path), ids, name, [target](const QString& text) {
            if (target)
                target->setSendNote(text);
        });
    };
    auto* mail = namedButton(Localizer::text("Mail"), false, QStringLiteral("viewerMailButton"), [this] {
        if (!Sharing::composeMail({FileNames::urlOf(m_path)}))
            qCWarning(lcConversations) << "No mail program took the PDF";
    });
    auto* messages =
        namedButton(Localizer::text("Messages"), false, QStringLiteral("viewerMessagesButton"), [this] {
            if (!Sharing::composeMessage({FileNames::urlOf(m_path)}))
                qCWarning(lcConversations) << "No messaging program took the PDF";
        });
    messages->setEnabled(Sharing::canComposeMessage());
    auto* whatsApp = namedButton(Localizer::text("WhatsApp"), false, QStringLiteral("viewerWhatsAppButton"),
                                 [sendTo] { sendTo(whatsAppIDs, QStringLiteral("WhatsApp")); });
    auto* telegram = namedButton(Localizer::text("Telegram"), false, QStringLiteral("viewerTelegramButton"),
                                 [sendTo] { sendTo(telegramIDs, QStringLiteral("Telegram")); });
    for (QWidget* widget : {static_cast<QWidget*>(mail), static_cast<QWidget*>(messages),
                            static_cast<QWidget*>(whatsApp), static_cast<QWidget*>(telegram)})
        send->addWidget(widget);
    send->addStretch();
    stack->addLayout(send);

    // One missing service is enough for the line to show: a desktop that can share but cannot
    // compose a message gets it as well. Both answers are taken once, while the sheet is built.
    if (!canShare || !Sharing::canComposeMessage()) {
        auto* why = textLabel(Localizer::text("Aucun service de partage sur cet ordinateur."),
                              Fonts::system(12), Theme::muted, true, QStringLiteral("viewerShareNote"));
        why->setContentsMargins(14, 0, 14, 4);
        stack->addWidget(why);
    }

    // The row exists only where this desktop has such a settings pane. Elsewhere nothing is added
    // and no empty gap is left.
    if (SystemSettings::available(SystemSettings::Pane::sharingExtensions)) {
        auto* settings = row(6, {14, 0, 14, 8});
        auto* extensions = namedButton(Localizer::text("Activer WhatsApp / Telegram dans Partager"), false,
                                       QStringLiteral("viewerSharingSettingsButton"),
                                       [] { AppAutomation::openSharingExtensions(); });
        settings->addWidget(extensions);
        settings->addStretch();
        stack->addLayout(settings);
    }

    // Created empty, since sync() decides whether it shows and with which text.
    m_note = textLabel({}, Fonts::system(12, QFont::DemiBold), Theme::mint, true,
                     QStringLiteral("viewerSendNote"));
    m_note->setContentsMargins(14, 0, 14, 6);
    stack->addWidget(m_note);

    m_preview = new PDFPreview;
    // The only stacked widget with a stretch factor, so the preview takes the height the rows
    // above leave over.
    stack->addWidget(m_preview, 1);

    sync();
}

void PDFViewerSheet::sync() {
    // When nothing is being viewed, the path, title and preview keep their last values, and only
    // the send note is refreshed.
    if (m_model->viewing()) {
        m_path = *m_model->viewing();
        const QFileInfo file(m_path);
        const QString suffix = file.suffix();
        // Cuts the suffix and its dot. For "Chat.pdf" the suffix has 3 characters, so 4 are cut
        // and "Chat" remains. Only the last suffix goes: "a.b.pdf" becomes "a.b".
        m_title->setText(suffix.isEmpty() ? file.fileName() : file.fileName().chopped(suffix.size() + 1));
        m_preview->setPath(m_path);
    }
    m_note->setVisible(m_model->sendNote().has_value());
    m_note->setText(m_model->sendNote().value_or(QString()));
}

// Asks for the services that fit the current file at each click, so the menu follows the PDF now
// shown. An empty answer returns early, before an empty menu could open.
void PDFViewerSheet::share(QWidget* anchor) {
    const QList<Sharing::Service> services = Sharing::services({FileNames::urlOf(m_path)});
    if (services.isEmpty())
        return;
    QMenu menu(this);
    for (const Sharing::Service& service : services)
        menu.addAction(service.title, [service] {
            if (!Sharing::perform(service))
                qCWarning(lcConversations) << "The sharing service did not start:" << service.title;
        });
    // Opens at the lower left corner of the button. exec() returns only once the menu has closed,
    // which is why the menu can live on the stack.
    menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void PDFViewerSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background);
}

void PDFViewerSheet::done(int result) {
    // Closed by any way (Fermer, Escape, the window's own button): the page's model forgets it.
    m_model->setViewing(std::nullopt);
    // The base class hides the dialog and emits its finished signals here, so the model has
    // already dropped the file when those signals arrive.
    QDialog::done(result);
}
