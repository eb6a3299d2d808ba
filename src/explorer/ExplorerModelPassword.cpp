// ExplorerModel: the backup password kept in the keyring, and its rescue sheet.

#include "explorer/ExplorerModel.h"

#include "explorer/BackupPasswordStore.h"
#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "explorer/PasswordSheet.h"

#include <QFile>

using ExplorerModelShared::say;

// The secret store answers later (maybe after the desktop's own unlock prompt); the interface
// keeps going meanwhile.
void ExplorerModel::keepPassword() {
    // An empty password leaves the keyring, the flags and the notices as they are, and no
    // changed() follows.
    if (m_password.isEmpty())
        return;
    BackupPasswordStore::keep(
        m_password, m_backup.id, this,
        [this](const std::expected<void, Keychain::Error>& kept) { applyKept(kept, true); });
}

// Success is announced only when `announce` is set, while a failure is shown either way. Both
// paths end in changed(), since m_savedPassword may have moved even when no text did.
void ExplorerModel::applyKept(const std::expected<void, Keychain::Error>& kept, bool announce) {
    if (kept) {
        m_savedPassword = true;
        if (announce) {
            m_errorNotice.reset();
            m_notice = say("Mot de passe gardé dans le trousseau de ta session.");
        }
    } else {
        qCWarning(lcExplorer) << "backup password not kept:" << int(kept.error().kind) << kept.error().detail;
        // A failure clears both flags, even when an earlier keep had set m_savedPassword.
        m_savedPassword = false;
        m_rememberPassword = false;
        m_notice.reset();
        m_errorNotice =
            say("Impossible de garder le mot de passe\u00a0: le gestionnaire de mots de passe du système n'a "
                "pas répondu ou a refusé.");
    }
    emit changed();
}

// m_savedPassword falls only once the store confirms the removal: after a failure the password may
// still be there, so the flag keeps its value. m_password is not touched either way.
void ExplorerModel::forgetPassword() {
    BackupPasswordStore::forget(
        m_backup.id, this, [this](const std::expected<void, Keychain::Error>& removed) {
            if (removed) {
                m_savedPassword = false;
                m_errorNotice.reset();
                m_notice = say("Mot de passe supprimé du trousseau de ta session.");
            } else {
                qCWarning(lcExplorer) << "backup password not forgotten:" << int(removed.error().kind)
                                      << removed.error().detail;
                // Each outcome resets the opposite notice, so the text of an earlier attempt does
                // not stand beside the new one.
                m_notice.reset();
                m_errorNotice =
                    say("Impossible d'oublier le mot de passe\u00a0: le gestionnaire de mots de passe du "
                        "système n'a pas répondu ou a refusé.");
            }
            emit changed();
        });
}

// `print` must call the callback it is given once it no longer needs the file, because that call
// is what removes the sheet made from the password. Without a password or a sheet, `print` is not
// called at all.
void ExplorerModel::printRescueSheet(
    const std::function<void(const QString& sheetPath, std::function<void()> printed)>& print) {
    if (m_password.isEmpty())
        return;
    const auto sheet = PasswordSheet::make(m_backup.deviceName, m_password);
    if (!sheet)
        return;
    // The sheet goes once its job has ended, whether the explorer is still there or not.
    print(*sheet, [path = *sheet] {
        if (!QFile::remove(path))
            qCWarning(lcExplorer) << "Rescue sheet left behind:" << path;
    });
}
