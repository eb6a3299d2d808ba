#pragma once
// Work that must not be cut off without asking: a copy in progress. Models register a check
// for as long as they live; the last window asks before it closes while one of them answers
// true, and quitting then stops the work at its next safe point (the end of the current file).

#include <QObject>

#include <functional>

namespace QuitGuard {

// Registers `busy` for as long as `owner` lives.
void watch(QObject* owner, std::function<bool()> busy);

// True while some registered work is in progress.
bool anyBusy();

} // namespace QuitGuard
