#pragma once
// What a reader knows of the memory its limit refused: every allocation function of the process
// is this executable's, which counts the refusals of the system's allocator beneath it, so that a
// decode that fails, or a decoder that then crashes, is told apart from one that met a damaged
// file.

namespace ReaderAllocation {

// The allocator's settings for a process that decodes one picture after another: large blocks
// mapped apart and given back as soon as they are freed, few heaps.
void settle();

// Whether an allocation was refused since the last forget().
bool refused();
void forget();

} // namespace ReaderAllocation
