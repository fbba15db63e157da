#pragma once
#include <stdexcept>

// The list-index error of the containers: "List index out of bounds (n)".
class EListError : public std::out_of_range
{
public:
    explicit EListError(long long index);
};
