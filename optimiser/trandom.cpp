#include "trandom.h"

#include "random.h"

namespace {
thread_local TRandomStream *current = nullptr;
}

int ORandom(int k)
{
    if (current)
        return current->Next(k);
    return Random(k);
}

TRandomScope::TRandomScope(TRandomStream *stream) : Previous(current)
{
    current = stream;
}

TRandomScope::~TRandomScope()
{
    current = Previous;
}
