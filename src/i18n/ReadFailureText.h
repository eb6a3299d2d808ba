#pragma once
// Why a picture or a video from outside could not be read (ReadFailure), in the interface
// language: a short reason that follows the file's name wherever a page names it
// (« IMG_0042.HEIC : demande trop de mémoire pour être lu »).

#include "platform/ReadFailure.h"

#include <QString>

namespace ReadFailureText {

// The reason, lower case, to follow a name and a colon; empty for a read that was stopped.
QString reason(ReadFailure failure);

} // namespace ReadFailureText
