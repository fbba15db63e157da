/*
 * Keeps the population ranked by total, with Best holding the lowest total seen. The Empty
 * constructor only sizes the member and sort buffers, which the stage populations then fill. The
 * public constructor seeds a random, scored Best and fills the members with scrambled copies of
 * it. Sort reuses Keys, KeysSwap and Ranked, so the member count must stay as constructed.
 */
#include "thive.h"

#include "tracefield.h"

#include <algorithm>

THive::THive(TRaceField *raceField, int count, Empty) : HiveSize(count), RaceField(raceField)
{
    if (count < 1)
        RaiseIndexError("Population size", count, 1);
    Members.resize(count);
    Keys.resize(count);
    KeysSwap.resize(count);
    Ranked.resize(count);
}

THive::THive(TRaceField *raceField, int count) : THive(raceField, count, Empty{})
{
    const int n = raceField->RacerCount;
    Best = std::make_unique<TDNA>(n, raceField);
    Best->CreateRandom();
    raceField->Evaluate(*Best);
    for (int i = 0; i < count; ++i) {
        Members[i] = std::make_unique<TDNA>(n, raceField);
        Members[i]->Assign(*Best);
        Members[i]->Scramble();
    }
}

TDNA *THive::Member(int i) const
{
    if (i < 0 || i >= int(Members.size()))
        RaiseIndexError("Member", i, Members.size());
    return Members[i].get();
}

void THive::SetMember(int i, TDNA *genome)
{
    if (i < 0 || i >= int(Members.size()))
        RaiseIndexError("Member", i, Members.size());
    Members[i].reset(genome);
}

void THive::Sort()
{
    // A radix sort on (total, place): a comparison sort of 5000 genomes costs
    // as much as a good part of a cycle's breeding.
    const std::size_t count = Members.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Flipping the sign bit orders signed totals as unsigned: -1 becomes 0x7FFFFFFF, which
        // falls below 0 at 0x80000000.
        const std::uint32_t key = std::uint32_t(Members[i]->Scores[4]) ^ 0x80000000u;
        Keys[i] = (std::uint64_t(key) << 32) | i;
    }
    std::uint64_t *from = Keys.data();
    std::uint64_t *to = KeysSwap.data();
    // The stable byte passes cover only the total; the place in the low half keeps tied members in
    // their previous order.
    for (int shift = 32; shift < 64; shift += 8) {
        // counts[d+1] tallies digit d, so the running sum turns counts[d] into the first slot for
        // digit d.
        std::size_t counts[257] = {};
        for (std::size_t i = 0; i < count; ++i)
            ++counts[((from[i] >> shift) & 0xff) + 1];
        // When every key shares this digit, the pass is skipped without swapping buffers.
        if (std::count(counts + 1, counts + 257, count) == 1)
            continue; // every key has the same digit here
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        for (std::size_t i = 0; i < count; ++i)
            to[counts[(from[i] >> shift) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    for (std::size_t i = 0; i < count; ++i)
        Ranked[i] = std::move(Members[from[i] & 0xffffffffu]);
    Members.swap(Ranked);
    if (Best && Members[0]->Scores[4] < Best->Scores[4])
        Best->Assign(*Members[0]);
}
