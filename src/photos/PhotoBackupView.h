#pragma once
// The photo-import page "Sauvegarde": a header, the destination folder, the photo-library card,
// a status card that follows the shared import model (search, connection, lock, the choice of
// what to copy, the running copy, its result, a failure) and a pointer to the full backup. The
// page owns no model of its own besides the library card's; it shows PhotoBackupModel::shared().

#include "photos/PhotoBackupModel.h"

#include <QWidget>

#include <optional>

class ConnectionBadge;
class ElidedLabel;
class ProgressLine;
class QComboBox;
class QDateEdit;
class QLabel;
class QVBoxLayout;
class Switch;

class PhotoBackupView : public QWidget {
    Q_OBJECT
public:
    explicit PhotoBackupView(PhotoBackupModel& model, QWidget* parent = nullptr);

    // The badge's description for a state: symbol, label, colour and whether it breathes.
    struct BadgeLook {
        QString icon;
        QString label;
        QColor color;
        bool pulse = false;
    };
    static BadgeLook badgeLook(const PhotoBackupModel::State& state);

private:
    void sync();
    void rebuildStatus();
    QWidget* info(const QString& title, const QString& message, const QString& buttonTitle);
    QWidget* selectionCard(const QString& name);
    QWidget* copyingCard();
    QWidget* finishedCard();
    ConnectionBadge* connectionBadge();
    void confirmReset();

    PhotoBackupModel& model;
    ElidedLabel* path;
    QVBoxLayout* pageLayout;
    int statusIndex = 0;
    QWidget* status = nullptr;
    std::optional<PhotoBackupModel::State> shown;
    // Live parts of the cards that change without a new card.
    ProgressLine* progress = nullptr;
    QLabel* copyLine = nullptr;
    QLabel* summary = nullptr;
    Switch* photos = nullptr;
    Switch* videos = nullptr;
    QComboBox* periodMenu = nullptr;
    QWidget* datesRow = nullptr;
    QDateEdit* from = nullptr;
    QDateEdit* to = nullptr;
};
