#pragma once
// The page of the locked vault: while locked it explains the vault and offers to unlock it;
// once unlocked it offers to put files in, lists the entries with open, take-out and erase
// buttons, and offers to lock again. Everything it shows comes from its VaultModel; leaving
// the page locks the vault.

#include "platform/OwnerAuthentication.h"
#include "vault/VaultEntry.h"

#include <QWidget>

class QVBoxLayout;
class VaultModel;

class VaultView : public QWidget {
    Q_OBJECT
public:
    explicit VaultView(QWidget* parent = nullptr);
    ~VaultView() override;

    VaultModel* model() const { return m_vault; }

private:
    void sync();
    // Shows the system's question of an unlock and hands the answer back to the model.
    void askOwner(const OwnerAuthentication::Prompt& prompt);
    QWidget* lockedContent();
    QWidget* unlockedContent();
    QWidget* row(const VaultEntry& entry);
    void pickFiles();

    VaultModel* m_vault;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
};
