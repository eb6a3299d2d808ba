#pragma once
// The rights a reader keeps once it has loaded what it reads with: no new privileges, and a system
// call filter that allows what decoding needs and nothing more. It may read and write the
// descriptors it holds (its socket, the files it is handed, the memory files it answers in), map
// memory that is never executable, start threads and keep time; opening files and most other calls
// are refused, and starting programs, making sockets or changing its own limits end it.

#include <QString>

namespace ReaderSandbox {

struct Entered {
    bool filtered = false;
    QString why; // when not filtered
};

// Enters the sandbox for the rest of the process's life. Where the kernel refuses the filter, the
// process goes on with its limits alone, and the answer says why.
Entered enter();

} // namespace ReaderSandbox
