/*
 * Holds the base genome and its helpers. A TDNA keeps 4N qualifying genes followed by the stage
 * blocks. CreateRandom shuffles round 0 and derives rounds 1..3 from it by rotation, and
 * NormaliseRounds repairs any round that is not a permutation. Mutate, Scramble and SwapInRound
 * change a round only by swapping racers within one lane, and each swap is recorded in SwapLog
 * when one is set. WriteSchedule sends the qualifying genes to a writer between begin and commit,
 * rolling back on failure.
 */
#include "tdna.h"

#include "trandom.h"

void RaiseIndexError(const char *what, std::int64_t index, std::int64_t count)
{
    // Shows the valid range as 0..count-1, so a count of 5 reads "0..4".
    throw TOptimiserError(QStringLiteral("%1 %2 is outside 0..%3")
                              .arg(QString::fromLatin1(what))
                              .arg(index)
                              .arg(count - 1));
}

void RaiseOverflow()
{
    throw TOptimiserError(QStringLiteral("Score overflow: a schedule score left the 32-bit range"));
}

TStageBlock StageBlock(TStage stage)
{
    switch (stage) {
    case TStage::Sweet16:
        // The stage blocks sit back to back after the qualifying genes: Sweet 16 at offset 0,
        // Elite 8 at 16, Final 4 at 24.
        return {0, 16, 4};
    case TStage::Elite8:
        return {16, 8, 5};
    case TStage::Final4:
        return {24, 4, 6};
    case TStage::Qualifying:
        break;
    }
    // Qualifying has no block, so every field is 0.
    return {0, 0, 0};
}

QString StageName(TStage stage)
{
    switch (stage) {
    case TStage::Sweet16:
        return QStringLiteral("Sweet 16");
    case TStage::Elite8:
        return QStringLiteral("Elite 8");
    case TStage::Final4:
        return QStringLiteral("Final 4");
    case TStage::Qualifying:
        break;
    }
    return QStringLiteral("Qualifying");
}

QString CheckStageRacers(TStage stage, int flagged)
{
    const int wanted = StageBlock(stage).Size;
    // Qualifying never refuses. A stage refuses any count but its block size, e.g. 7 marked racers
    // for the Elite 8.
    if (stage == TStage::Qualifying || flagged == wanted)
        return {};
    return QStringLiteral("The %1 needs exactly %2 marked racers, but %3 are marked. "
                          "Choose the %1 racers again; the schedule was not changed.")
        .arg(StageName(stage))
        .arg(wanted)
        .arg(flagged);
}

QString CommaText(const std::vector<std::int32_t> &genes, int from, int count)
{
    QStringList parts;
    parts.reserve(count);
    // at() throws std::out_of_range when the range runs past the genes.
    for (int i = from; i < from + count; ++i)
        parts << QString::number(genes.at(i));
    return parts.join(QLatin1Char(','));
}

TDNA::TDNA(int racerCount, TRaceField *raceField)
    : Genes(std::size_t(4) * std::max(racerCount, 0) + StageGeneCount, 0), GeneCount(4 * racerCount),
      RacerCount(racerCount), RaceField(raceField)
{
    // The gene vector is already built, with a negative count taken as 0, before sizes such as 2
    // or 6 throw here.
    if (racerCount < 4 || racerCount % 4 != 0)
        throw TOptimiserError(QStringLiteral("The race size must be a multiple of 4 from 4 up, not %1").arg(racerCount));
}

TDNA *TDNA::Create(int racerCount, TRaceField *raceField) const
{
    return new TDNA(racerCount, raceField);
}

std::int32_t TDNA::GetGene(int position) const
{
    // Checked against the whole vector, not GeneCount, so stage positions are reachable too.
    if (position < 0 || position >= int(Genes.size()))
        RaiseIndexError("Gene position", position, Genes.size());
    return Genes[position];
}

void TDNA::SetGene(int position, std::int32_t racer)
{
    if (position < 0 || position >= int(Genes.size()))
        RaiseIndexError("Gene position", position, Genes.size());
    Genes[position] = racer;
}

std::int32_t TDNA::GetScore(int entry) const
{
    if (entry < 0 || entry > 4)
        RaiseIndexError("Score entry", entry, 5);
    return Scores[entry];
}

void TDNA::SetScore(int entry, std::int32_t value)
{
    if (entry < 0 || entry > 4)
        RaiseIndexError("Score entry", entry, 5);
    Scores[entry] = value;
}

void TDNA::Assign(const TDNA &source)
{
    if (&source == this)
        return;
    if (source.Genes.size() != Genes.size())
        RaiseIndexError("Gene count", source.Genes.size(), Genes.size() + 1);
    // GeneCount and SwapLog also keep this object's values; only genome contents are copied.
    std::copy(source.Genes.begin(), source.Genes.end(), Genes.begin());
    Cycle = source.Cycle;
    Scores = source.Scores;
    Strength = source.Strength;
}

void TDNA::CreateRandom()
{
    const int n = RacerCount;
    for (int i = 0; i < n; ++i)
        Genes[i] = i;
    // The last three places of round 0 are never drawn: the dummy cars carry
    // the highest indices and stay in the last heat.
    for (int k = 0; k < 1001; ++k) {
        const int a = ORandom(n - 3);
        int b = ORandom(n - 3);
        // With 4 racers the draw range n-3 is 1, so a and b always coincide; skipping the retry
        // keeps it from looping forever.
        while (b == a && n >= 8)
            b = ORandom(n - 3);
        std::swap(Genes[a], Genes[b]);
    }
    // Round k is round 0 moved on by 5k places: one heat and one lane further
    // per round, so every racer runs once in every lane.
    for (int k = 1; k <= 3; ++k)
        for (int j = 0; j < n; ++j)
            Genes[k * n + (j + 5 * k) % n] = Genes[j];
    NormaliseRounds();
}

void TDNA::NormaliseRounds()
{
    const int n = RacerCount;
    std::vector<std::int32_t> work(n);
    std::vector<char> present(n);
    std::vector<std::int32_t> missing;
    for (int r = 0; r < 4; ++r) {
        std::copy(Genes.begin() + r * n, Genes.begin() + (r + 1) * n, work.begin());
        std::fill(present.begin(), present.end(), 0);
        for (const std::int32_t g : work) {
            // Any gene outside 0..n-1 throws before this round is changed.
            if (g < 0 || g >= n)
                RaiseIndexError("Racer index", g, n);
            present[g] = 1;
        }
        missing.clear();
        for (int i = 0; i < n; ++i)
            if (!present[i])
                missing.push_back(i);
        if (missing.empty())
            continue;
        // The integer list's shuffle: every step draws from the whole list.
        const int count = int(missing.size());
        for (int i = 0; i + 1 < count; ++i)
            std::swap(missing[i], missing[ORandom(count)]);
        std::fill(present.begin(), present.end(), 0);
        std::size_t next = 0;
        // Keeps the first copy of each racer and gives every later copy the next missing racer;
        // e.g. 0,1,1,3 becomes 0,1,2,3. A round has n places, so there are as many duplicates as
        // missing racers.
        for (std::int32_t &g : work) {
            if (present[g])
                g = missing.at(next++);
            present[g] = 1;
        }
        std::copy(work.begin(), work.end(), Genes.begin() + r * n);
    }
}

void TDNA::SwapInRound(int round)
{
    if (round < 0 || round > 3)
        RaiseIndexError("Round", round, 4);
    const int n = RacerCount;
    const int heats = n / 4;
    const int exchanges = Strength > 1 ? ORandom(Strength) + 1 : 1;
    for (int k = 0; k < exchanges; ++k) {
        const int lane = ORandom(4);
        const int a = ORandom(heats);
        int b = ORandom(heats);
        while (b == a && n >= 8)
            b = ORandom(heats);
        // Each exchange keeps the lane and moves two racers between heats. With 4 racers there is
        // one heat, so nothing is exchanged.
        if (a != b)
            Exchange(round * n + a * 4 + lane, round * n + b * 4 + lane);
    }
}

void TDNA::Mutate()
{
    // A genome whose four round penalties are all 0 has nothing to mend; the
    // draw below would never end (possible after a restart finds a zero).
    if (Scores[0] == 0 && Scores[1] == 0 && Scores[2] == 0 && Scores[3] == 0)
        return;
    int r = ORandom(4);
    // Only a round with a nonzero penalty is chosen, so no mutation is spent on a round already
    // scoring 0.
    while (Scores[r] == 0)
        r = ORandom(4);
    SwapInRound(r);
}

void TDNA::Scramble()
{
    // Strength stays 100 afterwards, so later SwapInRound calls on this genome also draw up to 100
    // exchanges.
    Strength = 100;
    SwapInRound(1);
}

void TDNA::WriteSchedule(TScheduleWriter &writer, const TLogSink &) const
{
    writer.BeginSchedule();
    try {
        // Only the qualifying positions are written, numbered from 0; the stage blocks are not
        // included.
        for (int p = 0; p < GeneCount; ++p)
            writer.WriteLane(TStage::Qualifying, RacerCount, p, -1, Genes[p]);
        writer.CommitSchedule();
    } catch (...) {
        writer.RollbackSchedule();
        throw;
    }
}

void TDNA::LoadSchedule(const TRaceSnapshot &snapshot)
{
    // SetGene checks each position. A snapshot longer than the genes throws partway, after the
    // earlier genes are set; a shorter one leaves the rest unchanged.
    for (std::size_t i = 0; i < snapshot.StoredGenes.size(); ++i)
        SetGene(int(i), snapshot.StoredGenes[i]);
}

QStringList TDNA::GeneLogLines() const
{
    const int n4 = GeneCount;
    return {QStringLiteral("Gene - %1").arg(CommaText(Genes, 0, n4)),
            QStringLiteral("Sweet 16 Gene - %1").arg(CommaText(Genes, n4, 16)),
            QStringLiteral("Elite 8 Gene - %1").arg(CommaText(Genes, n4 + 16, 8)),
            QStringLiteral("Final 4 Gene - %1").arg(CommaText(Genes, n4 + 24, 4))};
}

void TDNA::LogGenes(const TLogSink &log) const
{
    if (!log)
        return;
    for (const QString &line : GeneLogLines())
        log(line);
}

void Breed(TDNA &elite, TDNA &child, int strength)
{
    // The strength is set before the copy, so the child carries it too.
    elite.Strength = strength;
    child.Assign(elite);
    elite.Mutate();
}
