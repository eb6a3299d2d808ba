#pragma once
// The sentence that says which bound a database from outside met (OutsideBound), in the
// interface language, for the reader's error to show.

#include "platform/OutsideBound.h"

#include <QString>

namespace BoundMet {

QString sentence(OutsideBound bound);

} // namespace BoundMet
