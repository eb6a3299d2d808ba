#pragma once
// The folder-copy page: the folder to copy, the destination, and a status card that follows the
// model's state with the buttons that count, start, stop and restart the copy.

#include "folder-copy/FilesCopyModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class NeonCard;
class ElidedLabel;
class QLabel;
class QVBoxLayout;

class FilesCopyView : public QWidget {
    Q_OBJECT
public:
    explicit FilesCopyView(QWidget* parent = nullptr);
    ~FilesCopyView() override;

    FilesCopyModel* model() const { return m_copyModel; }

    // Reads the model and updates the widgets.
    void sync();

    // The line under "Terminé": the counts of a run, each piece worded on its own.
    static QString finishedSummary(const FilesCopyModel::Finished& counts);

protected:
    void showEvent(QShowEvent* event) override;

private:
    NeonCard* folderCard(const QString& name, const QString& icon, const QString& title,
                         const QString& button, std::function<void()> action, ElidedLabel** path);
    void buildStatus();
    // The folder panels; a cancelled panel changes nothing.
    void chooseSource();
    void chooseDestination();
    void info(const QString& message, const QString& button = {}, std::function<void()> action = {});

    FilesCopyModel* m_copyModel;
    ElidedLabel* m_sourcePath = nullptr;
    ElidedLabel* m_destinationPath = nullptr;
    NeonCard* m_statusCard = nullptr;
    QWidget* m_statusContent = nullptr;
    // The state and destination the status content was built for.
    std::optional<FilesCopyModel::State> m_shownState;
    bool m_shownDestination = false;
};
