#pragma once
#include <QString>

#include <cstdint>
#include <vector>

// What a qualifying schedule still has that a perfect one has not, in plain
// words: "2 racers meet a racer more than once; 4 racers meet dummy cars more
// than once", empty when nothing. genes: the 4 x racers qualifying positions
// (round, heat, lane order); dummy[i]: racer i is a dummy car.
QString ScheduleFaults(const std::vector<std::int32_t> &genes, int racers, const std::vector<bool> &dummy);
