#pragma once
// How a run over many files came out, for the look of its summary: one where nothing succeeded
// and something failed is a failure, worded in the failure colour and without the actions that
// only a success has (showing the folder, saying where the files went); one where some succeeded
// is a success that also names its failures.

#include <QtGlobal>

namespace RunOutcome {

constexpr bool nothingSucceeded(qint64 succeeded, qint64 failed) {
    return succeeded <= 0 && failed > 0;
}

} // namespace RunOutcome
