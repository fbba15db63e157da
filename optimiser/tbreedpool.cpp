#include "tbreedpool.h"

TBreedPool::TBreedPool(int lanes) : LaneCount(lanes < 1 ? 1 : lanes), Errors(LaneCount)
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
    Start.notify_all();
    for (std::thread &t : Threads)
        t.join();
}

void TBreedPool::Run(const std::function<void(int)> &job)
{
    if (LaneCount > 1) {
        std::lock_guard lock(Mutex);
        Job = &job;
        Pending = LaneCount - 1;
        ++Generation;
    }
    Start.notify_all();
    std::exception_ptr first;
    try {
        job(0);
    } catch (...) {
        first = std::current_exception();
    }
    if (LaneCount > 1) {
        std::unique_lock lock(Mutex);
        Done.wait(lock, [this] { return Pending == 0; });
        Job = nullptr;
        for (std::exception_ptr &e : Errors) {
            if (e && !first)
                first = e;
            e = nullptr;
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void TBreedPool::Helper(int lane)
{
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int)> *job = nullptr;
        {
            std::unique_lock lock(Mutex);
            Start.wait(lock, [&] { return Quit || Generation != seen; });
            if (Quit)
                return;
            seen = Generation;
            job = Job;
        }
        std::exception_ptr error;
        try {
            (*job)(lane);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(Mutex);
            Errors[lane] = error;
            --Pending;
        }
        Done.notify_one();
    }
}
