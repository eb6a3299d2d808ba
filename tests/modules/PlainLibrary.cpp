// A shared library that is no module: it has no plugin data.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int ferrolin_plain_answer() {
    return 42;
}
