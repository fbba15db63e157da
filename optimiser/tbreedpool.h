#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Runs `count` independent jobs on several lanes: lane 0 is the calling
// thread, the others helper threads kept for the pool's life. Jobs are
// claimed one at a time, so a helper the scheduler keeps waiting costs
// nothing: the caller simply does more of them. Used inside the optimiser
// worker only, to breed independent elites on every core.
class TBreedPool
{
public:
    explicit TBreedPool(int lanes);
    ~TBreedPool();
    TBreedPool(const TBreedPool &) = delete;
    TBreedPool &operator=(const TBreedPool &) = delete;

    int Lanes() const { return LaneCount; }
    // Returns when every job has run; rethrows the first error (the jobs not
    // yet claimed are then skipped).
    void Run(int count, const std::function<void(int job, int lane)> &job);

private:
    void Helper(int lane);
    void Work(int lane);

    int LaneCount = 1;
    std::vector<std::thread> Threads;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    const std::function<void(int, int)> *Job = nullptr;
    int Count = 0;
    std::atomic<int> Next{0};
    unsigned Generation = 0;
    int Busy = 0; // helpers inside Work
    bool Quit = false;
    std::exception_ptr Error;
};
