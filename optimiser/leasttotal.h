#pragma once
#include <cstdint>
#include <vector>

// A total no qualifying schedule the search can build scores below, so a
// search whose best total has come down to it can stop: however long it ran,
// it could find nothing better. dummy[i]: racer i is a dummy car; the race
// size is dummy.size(). lane[i]: racer i's lane in round 0. The search moves
// every racer one lane on per round and only exchanges racers of one lane,
// so every heat it builds holds one racer of each round-0 lane; given those
// lanes the bound counts what that forces. Without them (empty) it counts
// only what any schedule must have. It is 0 where a perfect schedule may
// exist; where the dummy cars force racers to meet two of them (e.g. 22
// racers and 2 dummy cars) it is what those second meetings cost at least.
std::int32_t LeastReachableTotal(const std::vector<bool> &dummy, const std::vector<int> &lane = {});
