#include "vault/OwnerPasswordDialog.h"

#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

QList<std::optional<QString>>& nextAnswers() {
    static QList<std::optional<QString>> answers;
    return answers;
}

QList<OwnerAuthentication::Prompt>& asked() {
    static QList<OwnerAuthentication::Prompt> prompts;
    return prompts;
}

} // namespace

namespace OwnerPasswordDialog {

void ask(QWidget* parent, const OwnerAuthentication::Prompt& prompt, std::function<void(std::optional<QString>)> done) {
    if (!nextAnswers().isEmpty()) {
        asked() << prompt;
        done(nextAnswers().takeFirst());
        return;
    }
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("ownerPasswordDialog");
    dialog->setWindowTitle(Localizer::text("Coffre verrouillé"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    auto* reason = textLabel(prompt.reason, Fonts::system(14, QFont::DemiBold), Theme::text);
    reason->setObjectName("ownerPasswordReason");
    layout->addWidget(reason);
    // What the system said before asking (an account about to expire...), as it said it.
    auto* notes = textLabel(prompt.notes.join(QLatin1Char('\n')), Fonts::system(12.5, QFont::Normal), Theme::coral);
    notes->setObjectName("ownerPasswordNotes");
    notes->setVisible(!prompt.notes.isEmpty());
    layout->addWidget(notes);
    // The hidden answer is the session password, named in the interface's language whatever words
    // the system's question uses ("Password:", in its own language); another question keeps them.
    const QString label = prompt.secret ? Localizer::text("Mot de passe de ta session") : prompt.message.trimmed();
    auto* question = textLabel(label, Fonts::system(12.5, QFont::Normal), Theme::muted);
    question->setObjectName("ownerPasswordQuestion");
    question->setVisible(!label.isEmpty());
    layout->addWidget(question);
    auto* field = new QLineEdit;
    field->setObjectName("ownerPasswordField");
    field->setEchoMode(prompt.secret ? QLineEdit::Password : QLineEdit::Normal);
    field->setMinimumWidth(320);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    auto* confirm = buttons->addButton(Localizer::text("Déverrouiller"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName("ownerPasswordConfirm");
    confirm->setDefault(true);
    auto* cancel = buttons->addButton(Localizer::text("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("ownerPasswordCancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();

    // Answered once: on closing, or as a cancel when the dialog goes with its parent unclosed.
    auto answerOnce = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    const auto answer = [answerOnce](std::optional<QString> text) {
        if (auto pending = std::exchange(*answerOnce, nullptr))
            pending(std::move(text));
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [field, answer](int result) {
        std::optional<QString> text;
        if (result == QDialog::Accepted)
            text = field->text();
        // The field's own copy goes at once; the receiver wipes the answer after use.
        field->setText(QString(field->text().size(), QChar(u'\0')));
        field->clear();
        answer(std::move(text));
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer(std::nullopt); });
    dialog->open();
}

void setNextAnswersForTesting(const QList<std::optional<QString>>& answers) {
    nextAnswers() = answers;
    asked().clear();
}

QList<OwnerAuthentication::Prompt> askedForTesting() {
    return asked();
}

} // namespace OwnerPasswordDialog
