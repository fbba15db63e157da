#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs one job on several lanes at once: lane 0 on the calling thread, the
// others on helper threads kept for the pool's life. Used inside the
// optimiser worker only, to breed independent elites on every core.
class TBreedPool
{
public:
    explicit TBreedPool(int lanes);
    ~TBreedPool();
    TBreedPool(const TBreedPool &) = delete;
    TBreedPool &operator=(const TBreedPool &) = delete;

    int Lanes() const { return LaneCount; }
    // Returns when every lane has finished; rethrows the first lane's error.
    void Run(const std::function<void(int lane)> &job);

private:
    void Helper(int lane);

    int LaneCount = 1;
    std::vector<std::thread> Threads;
    std::mutex Mutex;
    std::condition_variable Start;
    std::condition_variable Done;
    const std::function<void(int)> *Job = nullptr;
    unsigned Generation = 0;
    int Pending = 0;
    bool Quit = false;
    std::vector<std::exception_ptr> Errors;
};
