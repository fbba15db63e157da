#pragma once
#include "tdna.h"

#include <memory>
#include <vector>

class TRaceField;

// The population, kept in ranking order (ascending total) after every Sort.
class THive
{
public:
    // The qualifying population: a random seed (Best), scored, and `count`
    // scrambled copies of it that keep the seed's scores until bred.
    THive(TRaceField *raceField, int count);
    virtual ~THive() = default;
    THive(const THive &) = delete;
    THive &operator=(const THive &) = delete;

    // Ranks the members; Best takes the first member only when it is strictly lower.
    void Sort();
    TDNA *Member(int i) const;
    int MemberCount() const { return int(Members.size()); }
    void SetMember(int i, TDNA *genome);

    std::int32_t HiveSize = 0;
    std::vector<std::unique_ptr<TDNA>> Members;
    std::unique_ptr<TDNA> Best;
    TRaceField *RaceField = nullptr;

protected:
    struct Empty
    {
    };
    // Only the member places; the stage populations fill them.
    THive(TRaceField *raceField, int count, Empty);

private:
    std::vector<std::uint64_t> Keys;
    std::vector<std::uint64_t> KeysSwap;
    std::vector<std::unique_ptr<TDNA>> Ranked;
};
