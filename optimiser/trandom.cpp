/*
 * Swaps this thread's stream in and restores the previous one, so scopes nest.
 */
#include "trandom.h"

TRandomScope::TRandomScope(TRandomStream *stream) : Previous(Detail::CurrentStream)
{
    Detail::CurrentStream = stream;
}

TRandomScope::~TRandomScope()
{
    Detail::CurrentStream = Previous;
}
