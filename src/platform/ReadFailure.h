#pragma once
// Why a picture or a video from outside gave nothing. Every decode of outside media runs in a
// reader process whose memory, processor time and rights the system bounds (ReaderPool): a file
// the reader could not make anything of, one whose decode passed its bounds, and a reader that
// stopped on it are told apart, so that the page names the file with the reason
// (i18n/ReadFailureText.h).

#include <QMetaType>

enum class ReadFailure {
    unreadable,    // not a format read here, or damaged: the decoder gave nothing
    tooLarge,      // its decode needed more memory than a picture of its size takes
    tooLong,       // its decode took longer than a picture of its size takes
    readerStopped, // the reader stopped on it: a crash, or a call its rights refuse
    noReader,      // no reader can be started here: the reader is missing beside the modules
    unavailable,   // the part of the program that reads it is missing (a module)
    stopped,       // the caller asked to stop first
};
