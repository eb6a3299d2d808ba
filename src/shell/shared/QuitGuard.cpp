/*
 * Keeps one list for the whole process of owners and their busy checks, and asks the checks of the
 * living owners in turn until one answers true.
 */
#include "shell/shared/QuitGuard.h"

#include <QList>
#include <QPointer>

namespace {

struct Watched {
    QPointer<QObject> owner;
    std::function<bool()> busy;
};

QList<Watched>& watched() {
    static QList<Watched> list;
    return list;
}

} // namespace

namespace QuitGuard {

void watch(QObject* owner, std::function<bool()> busy) {
    watched().removeIf([](const Watched& w) { return !w.owner; });
    watched().append({owner, std::move(busy)});
}

bool anyBusy() {
    // Must come before the loop: a check may read its owner.
    watched().removeIf([](const Watched& w) { return !w.owner; });
    for (const Watched& w : watched())
        if (w.busy())
            return true;
    return false;
}

} // namespace QuitGuard
