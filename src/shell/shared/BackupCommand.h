#pragma once
// How a full phone backup is made on this desktop: the idevicebackup2 command that writes it into
// the backup folder the program reads, a line that shows it with a button that copies it, and
// opening that folder in the file manager. The backup list and the photo-import page share them.

#include <QString>
#include <QWidget>

class QLabel;

namespace BackupCommand {

// "idevicebackup2 backup --full <backup folder>", the folder quoted for a shell when it needs it.
QString text();

// Creates the backup folder when it is missing, then opens it in the file manager; false (and a
// warning) when either fails.
[[nodiscard]] bool openFolder();

} // namespace BackupCommand

// The command in a selectable line, a button that puts it on the clipboard, and a short line
// that says it is there.
class BackupCommandLine : public QWidget {
public:
    explicit BackupCommandLine(QWidget* parent = nullptr);

    // BackupCommand::openFolder(); when no file manager opened the folder, shows its path,
    // selectable, under a line that says so.
    void openFolder();

private:
    QLabel* m_copied;
    QWidget* m_notOpened;
};
