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

    PhotoBackupModel& m_model;
    ElidedLabel* m_path;
    QVBoxLayout* m_pageLayout;
    int m_statusIndex = 0;
    QWidget* m_status = nullptr;
    std::optional<PhotoBackupModel::State> m_shown;
    // Live parts of the cards that change without a new card.
    ProgressLine* m_progress = nullptr;
    QLabel* m_copyLine = nullptr;
    QLabel* m_summary = nullptr;
    Switch* m_photos = nullptr;
    Switch* m_videos = nullptr;
    QComboBox* m_periodMenu = nullptr;
    QWidget* m_datesRow = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
};
