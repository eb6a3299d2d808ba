#include "vault/OwnerPasswordDialog.h"

#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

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

// The dialog, made once for a window and asked again with each question. Qt's style keeps the
// pictures of its buttons and field in the program's pixmap cache under their palettes, and new
// widgets come with palettes of their own: a new dialog per question left about 18 KB there.
class PasswordDialog : public QDialog {
public:
    explicit PasswordDialog(QWidget* window) : QDialog(window) {
        setObjectName("ownerPasswordDialog");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 22, 22, 22);
        layout->setSpacing(12);
        m_reason = textLabel({}, Fonts::system(14, QFont::DemiBold), Theme::text);
        m_reason->setObjectName("ownerPasswordReason");
        layout->addWidget(m_reason);
        // What the system said before asking (an account about to expire...), as it said it.
        m_notes = textLabel({}, Fonts::system(12.5, QFont::Normal), Theme::coral);
        m_notes->setObjectName("ownerPasswordNotes");
        layout->addWidget(m_notes);
        m_question = textLabel({}, Fonts::system(12.5, QFont::Normal), Theme::muted);
        m_question->setObjectName("ownerPasswordQuestion");
        layout->addWidget(m_question);
        m_field = new QLineEdit;
        m_field->setObjectName("ownerPasswordField");
        m_field->setMinimumWidth(320);
        layout->addWidget(m_field);
        auto* buttons = new QDialogButtonBox;
        m_confirm = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
        m_confirm->setObjectName("ownerPasswordConfirm");
        m_confirm->setDefault(true);
        m_cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
        m_cancel->setObjectName("ownerPasswordCancel");
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        connect(this, &QDialog::finished, this, [this](int result) {
            std::optional<QString> text;
            if (result == QDialog::Accepted)
                text = m_field->text();
            // The field's own copy goes at once; the receiver wipes the answer after use.
            m_field->setText(QString(m_field->text().size(), QChar(u'\0')));
            m_field->clear();
            answer(std::move(text));
        });
    }
    // A dialog that goes before it is closed counts as cancelled.
    ~PasswordDialog() override { answer(std::nullopt); }

    // Shows `prompt` modal to the window; `asker` going first cancels the question.
    void ask(QWidget* asker, const OwnerAuthentication::Prompt& prompt,
             std::function<void(std::optional<QString>)> done) {
        answer(std::nullopt);
        m_done = std::move(done);
        setWindowTitle(Localizer::text("Coffre verrouillé"));
        m_reason->setText(prompt.reason);
        m_notes->setText(prompt.notes.join(QLatin1Char('\n')));
        m_notes->setVisible(!prompt.notes.isEmpty());
        // The hidden answer is the session password, named in the interface's language whatever
        // words the system's question uses ("Password:", in its own language); another question
        // keeps them.
        const QString label = prompt.secret ? Localizer::text("Mot de passe de ta session") : prompt.message.trimmed();
        m_question->setText(label);
        m_question->setVisible(!label.isEmpty());
        m_field->setEchoMode(prompt.secret ? QLineEdit::Password : QLineEdit::Normal);
        m_confirm->setText(Localizer::text("Déverrouiller"));
        m_cancel->setText(Localizer::text("Annuler"));
        if (asker && asker != parentWidget())
            m_askerGone = connect(asker, &QObject::destroyed, this, &QDialog::reject);
        adjustSize();
        m_field->setFocus();
        open();
    }

private:
    // Answered once: on closing, or as a cancel when the dialog or the asker goes unclosed.
    void answer(std::optional<QString> text) {
        disconnect(m_askerGone);
        if (auto pending = std::exchange(m_done, nullptr))
            pending(std::move(text));
    }

    QLabel* m_reason;
    QLabel* m_notes;
    QLabel* m_question;
    QLineEdit* m_field;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
    std::function<void(std::optional<QString>)> m_done;
    QMetaObject::Connection m_askerGone;
};

} // namespace

namespace OwnerPasswordDialog {

void ask(QWidget* parent, const OwnerAuthentication::Prompt& prompt, std::function<void(std::optional<QString>)> done) {
    if (!nextAnswers().isEmpty()) {
        asked() << prompt;
        done(nextAnswers().takeFirst());
        return;
    }
    static QPointer<PasswordDialog> kept;
    QWidget* window = parent ? parent->window() : nullptr;
    if (kept && (kept->parentWidget() != window || kept->isVisible()))
        delete kept.data();
    if (!kept)
        kept = new PasswordDialog(window);
    kept->ask(parent, prompt, std::move(done));
}

void setNextAnswersForTesting(const QList<std::optional<QString>>& answers) {
    nextAnswers() = answers;
    asked().clear();
}

QList<OwnerAuthentication::Prompt> askedForTesting() {
    return asked();
}

} // namespace OwnerPasswordDialog
