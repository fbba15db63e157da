/*
 * Gives each stage worker its field and population. The field is built first, given to the hive as
 * a raw pointer, and then its ownership moves to RaceField. The object itself does not move, so
 * the hive's pointer stays valid. WriteBest writes the best schedule, and only the Sweet 16 also
 * logs its genes.
 */
#include "tsweet16.h"

#include "tdna16.h"
#include "thive16.h"
#include "tracefield16.h"

void TSweet16::CreatePopulation()
{
    auto field = std::make_unique<TRaceField16>(Snapshot);
    Hive = std::make_unique<THive16>(field.get(), PopulationSize, Snapshot, Log);
    RaceField = std::move(field);
}

void TSweet16::WriteBest()
{
    Hive->Best->WriteSchedule(*Writer, Log);
    Hive->Best->LogGenes(Log);
}

void TElite8::CreatePopulation()
{
    auto field = std::make_unique<TRaceField8>(Snapshot);
    Hive = std::make_unique<THive8>(field.get(), PopulationSize, Snapshot);
    RaceField = std::move(field);
}

void TElite8::WriteBest()
{
    Hive->Best->WriteSchedule(*Writer, Log);
}

void TFinal4::CreatePopulation()
{
    auto field = std::make_unique<TRaceField4>(Snapshot);
    Hive = std::make_unique<THive4>(field.get(), PopulationSize, Snapshot, Log);
    RaceField = std::move(field);
}

void TFinal4::WriteBest()
{
    Hive->Best->WriteSchedule(*Writer, Log);
}
