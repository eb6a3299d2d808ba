#pragma once
// The model of the vault page: the lock state, the key while unlocked, the entries shown, a busy
// flag and one message line. It unlocks through the owner's authentication, obtains or creates
// the key, takes in plain files that an older version left in the vault folder, and carries out
// the page's operations (add, open, take out, erase). The engine (VaultCrypto) does the
// cryptography; this class adds the order of the steps, the busy rule, the rule that a source
// goes to the Trash only once the index lists its verified copy, and every message.
//
// The model opens no window: the system's questions during unlock() go out as promptRequested()
// and come back through answerPrompt(). Everything happens on the main thread; the encryptions and
// decryptions of the user's files (the migration of an older version's plain files included) run
// in the background and hold the model until they end, even when the page has gone.

#include "platform/Background.h"
#include "platform/OwnerAuthentication.h"
#include "vault/VaultCrypto.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class VaultModel : public QObject {
    Q_OBJECT
public:
    explicit VaultModel(QObject* parent = nullptr);
    ~VaultModel() override;

    bool isUnlocked() const { return m_key.has_value(); }
    bool isAuthenticating() const { return m_authenticating; }
    bool isBusy() const { return m_busy; }
    const QList<VaultEntry>& items() const { return m_entries; }
    const std::optional<QString>& message() const { return m_messageText; }
    // Whether the message tells of a failure rather than of files put in or taken out.
    bool messageIsFailure() const { return m_messageFailed; }

    void unlock();
    // The answer to the question of promptRequested(), or nothing when the user cancelled; the
    // answer is passed on and not kept. Ignored when no question waits.
    void answerPrompt(std::optional<QString> answer);
    // The question waiting for its answer, if any.
    const std::optional<OwnerAuthentication::Prompt>& pendingPrompt() const { return m_prompt; }
    void lock();
    void refresh();
    void addFiles(const QStringList& files);
    void open(const VaultEntry& entry);
    void restore(const VaultEntry& entry);
    // Erases the entry for good (the page has asked the user first).
    void deleteForever(const VaultEntry& entry);

    // Ends the model once the operation under way has ended (at once when none runs); the page
    // hands its model over this way when it goes. A question still waiting is cancelled.
    void releaseWhenIdle();

    QString vaultFolder() const { return m_folder; }
    QString openFolder() const { return m_openRoot; }

signals:
    void changed();
    // The system asks a question while unlocking (usually the session password): the page shows
    // it and hands the answer to answerPrompt().
    void promptRequested(const OwnerAuthentication::Prompt& prompt);

private:
    // The keyring's key, read (or made, for a vault without files) without waiting.
    void fetchKey();
    void finishUnlock(std::optional<QByteArray> found, bool hasEncryptedFiles);
    // Authentication is over: the page hears of it, or a page that went releases the model.
    void endUnlock();
    void migrateLegacy();
    // The originals of a recorded batch whose plaintext is still on the disk outside the Trash.
    struct Committed {
        QStringList stayed;  // the Trash refused them
        QStringList changed; // replaced or edited since they were read: left in place
        QStringList linked;  // in the Trash, but other names of the same file remain
    };
    // Lists the batch in the index, gives its files their names and moves the originals to the
    // Trash; nothing when the index could not be saved.
    std::optional<Committed> commit(const QList<VaultCrypto::Added>& batch);
    // A sentence for each kind of original still readable in clear, naming them.
    static QStringList stillInClear(const Committed& committed);
    void discard(const QList<VaultCrypto::Added>& batch);
    // True for a path inside the vault folder or the folder of open copies (links followed).
    bool isInsideVault(const QString& file) const;
    void removeEntry(const VaultEntry& entry);
    // Most of the page's messages say what could not be done; a success says so.
    enum class Tone { failure, success };
    void setMessage(std::optional<QString> text, Tone tone = Tone::failure);
    void endOperation();

    QString m_folder;
    QString m_indexFile;
    QString m_legacyOrigins;
    QString m_openRoot;
    std::optional<QByteArray> m_key;
    bool m_authenticating = false;
    bool m_busy = false;
    bool m_released = false;
    std::optional<OwnerAuthentication::Prompt> m_prompt;
    std::optional<OwnerAuthentication::Reply> m_reply;
    QList<VaultEntry> m_entries;
    std::optional<QString> m_messageText;
    bool m_messageFailed = false;
    // Last: the work still going is stopped and waited for before the members it reads go.
    Background::Jobs m_jobs;
};
