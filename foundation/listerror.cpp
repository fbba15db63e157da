/*
 * Builds the list-index error text from the offending index; for example, 5 gives "List index out
 * of bounds (5)".
 */
#include "listerror.h"

#include <string>

EListError::EListError(long long index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")")
{
}
