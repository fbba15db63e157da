/*
 * Reads the kill threshold once, counts calls to BeforeWrite and raises SIGKILL on the matching
 * call.
 */
#include "tfaultpoint.h"

#include <QtGlobal>
#include <csignal>

namespace {
int killAt()
{
    bool ok = false;
    const int k = qEnvironmentVariableIntValue("VELLORAN_TEST_KILL_AT", &ok);
    return ok && k > 0 ? k : 0;
}
}

void TFaultPoint::BeforeWrite()
{
    static const int at = killAt();
    static int count = 0;
    if (at > 0 && ++count == at)
        std::raise(SIGKILL);
}
