#pragma once
// The page of the locked vault: while locked it explains the vault and offers to unlock it;
// once unlocked it offers to put files in, lists the entries with open, take-out and erase
// buttons, and offers to lock again. Everything it shows comes from its VaultModel; leaving
// the page locks the vault.

#include "vault/VaultEntry.h"

#include <QWidget>

class QVBoxLayout;
class VaultModel;

class VaultView : public QWidget {
    Q_OBJECT
public:
    explicit VaultView(QWidget* parent = nullptr);
    ~VaultView() override;

    VaultModel* model() const { return vault; }

private:
    void sync();
    QWidget* lockedContent();
    QWidget* unlockedContent();
    QWidget* row(const VaultEntry& entry);
    void pickFiles();

    VaultModel* vault;
    QVBoxLayout* column;
    QWidget* content = nullptr;
};
