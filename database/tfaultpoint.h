#pragma once

// A hook for tests that kill the program part-way through a write: when the
// environment variable VELLORAN_TEST_KILL_AT holds k (1, 2, ...), the
// process is ended with SIGKILL just before its k-th write statement or
// commit on the race database. Unset, it costs one integer comparison.
namespace TFaultPoint {
void BeforeWrite();
}
