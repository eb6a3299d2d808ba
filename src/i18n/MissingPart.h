#pragma once
// The sentence a page shows when a part of the program cannot be had here (Unavailable): which
// part, in the interface language, and what to do about it.

#include "platform/Unavailable.h"

#include <QString>

namespace MissingPart {

QString sentence(Unavailable::Part part);

} // namespace MissingPart
