#pragma once
// The page of the locked vault: while locked it explains the vault and offers to unlock it;
// once unlocked it offers to put files in, lists the entries with open, take-out and erase
// buttons, and offers to lock again. Everything it shows comes from its VaultModel; leaving
// the page locks the vault.

#include "platform/OwnerAuthentication.h"
#include "vault/VaultEntry.h"

#include <QHash>
#include <QPointer>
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
    // The row of an entry: the one shown before when the entry is the same, a new one otherwise.
    using Rows = QHash<QString, std::pair<VaultEntry, QPointer<QWidget>>>;
    QWidget* rowFor(const VaultEntry& entry, Rows& shown);
    void pickFiles();

    VaultModel* m_vault;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    // The rows on show, by entry id. Each change of the model builds the page's content again, but
    // the rows of a long list move over to it rather than being made again: a list made anew
    // stood beside the old one until that one went, at every change, and the heap kept the room
    // of both.
    Rows m_rows;
};
