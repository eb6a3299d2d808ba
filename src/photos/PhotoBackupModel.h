#pragma once
// The photo-import model: one for the whole run, so iPhone discovery and a running import go on
// while the user visits other pages.

#include <QObject>

class PhotoBackupModel : public QObject {
    Q_OBJECT
public:
    // Made on first use and kept until the program ends.
    static PhotoBackupModel& shared();

signals:
    void changed();

private:
    PhotoBackupModel() = default;
};
