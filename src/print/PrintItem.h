#pragma once
// One entry of the print list: a file, and the id drawn when it was added, by which the page
// moves or removes it.

#include <QString>
#include <QUuid>

struct PrintItem {
    QUuid id;
    QString path; // local file

    bool operator==(const PrintItem&) const = default;
};
