#pragma once
// The private environment every test program runs in: HOME and the XDG folders point into a
// temporary folder made at start, so no test touches the real home.

#include <QString>

namespace TestEnv {

// The temporary home of this test program.
QString home();

// Where a test may leave files for a person to look at (PNG renderings): the build folder's
// "test-output", created on demand.
QString outputFolder();

// Whether this program reads and enters every folder whatever its mode, as the superuser does
// with its capabilities: the tests of what a user may not read are skipped then (run them through
// tests/support/as-another-user.sh).
bool readsEveryFolder();

} // namespace TestEnv
