#include "photos/PhotoBackupModel.h"

PhotoBackupModel& PhotoBackupModel::shared() {
    static PhotoBackupModel* model = new PhotoBackupModel; // lives for the whole run
    return *model;
}
