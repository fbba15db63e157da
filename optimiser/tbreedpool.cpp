#include "tbreedpool.h"

TBreedPool::TBreedPool(int lanes) : LaneCount(lanes < 1 ? 1 : lanes)
{
    for (int lane = 1; lane < LaneCount; ++lane)
        Threads.emplace_back(&TBreedPool::Helper, this, lane);
}

TBreedPool::~TBreedPool()
{
    {
        std::lock_guard lock(Mutex);
        Quit = true;
    }
    Wake.notify_all();
    for (std::thread &t : Threads)
        t.join();
}

void TBreedPool::Work(int lane)
{
    for (;;) {
        const int k = Next.fetch_add(1, std::memory_order_relaxed);
        if (k >= Count)
            return;
        try {
            (*Job)(k, lane);
        } catch (...) {
            std::lock_guard lock(Mutex);
            if (!Error)
                Error = std::current_exception();
            Next.store(Count, std::memory_order_relaxed);
        }
    }
}

void TBreedPool::Run(int count, const std::function<void(int, int)> &job)
{
    {
        // A helper still leaving the previous run must be out before the
        // counter is reset, or it could claim a job of this run for that one.
        std::unique_lock lock(Mutex);
        Idle.wait(lock, [this] { return Busy == 0; });
        Job = &job;
        Count = count;
        Error = nullptr;
        Next.store(0, std::memory_order_relaxed);
        ++Generation;
    }
    if (LaneCount > 1)
        Wake.notify_all();
    Work(0);
    std::unique_lock lock(Mutex);
    // Every job is claimed; wait for those still running on helpers.
    Idle.wait(lock, [this] { return Busy == 0; });
    Job = nullptr;
    if (Error)
        std::rethrow_exception(std::exchange(Error, nullptr));
}

void TBreedPool::Helper(int lane)
{
    unsigned seen = 0;
    std::unique_lock lock(Mutex);
    for (;;) {
        Wake.wait(lock, [&] { return Quit || (Generation != seen && Job); });
        if (Quit)
            return;
        seen = Generation;
        ++Busy;
        lock.unlock();
        Work(lane);
        lock.lock();
        --Busy;
        Idle.notify_all();
    }
}
