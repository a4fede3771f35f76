#include "pool/thread_pool.h"

#include "mswin/thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pool {
namespace {

// About 20-50 microseconds of polling before a thread goes to sleep: long
// enough to bridge the gap between two loops of one tracking step.
constexpr int kSpinRounds = 1 << 12;

inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Sets the calling thread's nice value one step below the process's main
// thread, whatever the thread that started the pool was running at.
void RunBelowNormal()
{
    const id_t self = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int main_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (main_nice == -1 && errno != 0)
        return;
    const int wanted = std::min(19, main_nice + mswin::below_normal_nice_step);
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0)
        return;
    if (now < wanted)
        setpriority(PRIO_PROCESS, self, wanted);
}

} // namespace

// One loop. Shared by the caller and the workers that joined it, so that a
// worker that arrives after the last chunk was taken touches only this
// record, never the caller's stack.
struct Job {
    FunctionRef<void(std::size_t, std::size_t)> body;
    std::size_t n;
    std::size_t grain;
    std::size_t chunks;
    unsigned limit;                    // threads that may work on it
    unsigned joined = 1;               // under the core's mutex; the caller counts
    std::atomic<std::size_t> next{0};  // the next chunk to take
    std::atomic<std::size_t> done{0};  // chunks finished
    std::mutex mutex;                  // guards error and the caller's sleep
    std::condition_variable finished;
    std::exception_ptr error;

    Job(FunctionRef<void(std::size_t, std::size_t)> b, std::size_t count, std::size_t g, unsigned l)
        : body(b), n(count), grain(g), chunks((count + g - 1) / g), limit(l)
    {
    }

    bool Exhausted() const { return next.load(std::memory_order_relaxed) >= chunks; }

    // Takes and runs chunks until none is left.
    void Work()
    {
        for (;;) {
            const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks)
                return;
            const std::size_t begin = c * grain;
            try {
                body(begin, std::min(n, begin + grain));
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!error)
                    error = std::current_exception();
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_one();
            }
        }
    }

    bool Finished() const { return done.load(std::memory_order_acquire) == chunks; }
};

struct ThreadPool::Core {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<Job>> open; // loops that may take more threads
    std::atomic<std::size_t> open_count{0}; // open.size(), for spinning workers
    unsigned sleeping = 0;
    bool stop = false;
    std::vector<std::thread> workers;

    ~Core()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            t.join();
    }

    // Under the mutex: the first open loop that takes one more thread.
    std::shared_ptr<Job> Take()
    {
        for (auto it = open.begin(); it != open.end();) {
            Job& job = **it;
            if (job.Exhausted() || job.joined >= job.limit) {
                it = open.erase(it);
                continue;
            }
            std::shared_ptr<Job> taken = *it;
            if (++job.joined >= job.limit)
                open.erase(it);
            open_count.store(open.size(), std::memory_order_relaxed);
            return taken;
        }
        open_count.store(0, std::memory_order_relaxed);
        return nullptr;
    }

    void WorkerLoop(bool below_normal)
    {
        if (below_normal)
            RunBelowNormal();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (stop)
                return;
            if (std::shared_ptr<Job> job = Take()) {
                lock.unlock();
                job->Work();
                job.reset();
                lock.lock();
                continue;
            }
            lock.unlock();
            bool seen = false;
            for (int i = 0; i < kSpinRounds && !seen; ++i) {
                Relax();
                seen = open_count.load(std::memory_order_relaxed) != 0;
            }
            lock.lock();
            if (seen || stop || !open.empty())
                continue;
            ++sleeping;
            wake.wait(lock, [&] { return stop || !open.empty(); });
            --sleeping;
        }
    }

    void Post(const std::shared_ptr<Job>& job)
    {
        unsigned wanted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            open.push_back(job);
            open_count.store(open.size(), std::memory_order_relaxed);
            // Wake no more sleepers than can find a chunk; spinning workers
            // see the loop by themselves.
            wanted = static_cast<unsigned>(std::min<std::size_t>({job->limit - 1u, job->chunks - 1u, sleeping}));
        }
        for (unsigned i = 0; i < wanted; ++i)
            wake.notify_one();
    }

    void Withdraw(const std::shared_ptr<Job>& job)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = std::find(open.begin(), open.end(), job);
        if (it != open.end()) {
            open.erase(it);
            open_count.store(open.size(), std::memory_order_relaxed);
        }
    }
};

ThreadPool::ThreadPool(unsigned threads) : ThreadPool(threads, false) {}

ThreadPool::ThreadPool(unsigned threads, bool below_normal) : core_(std::make_shared<Core>())
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    limit_ = threads;
    core_->workers.reserve(threads - 1);
    Core* core = core_.get();
    for (unsigned i = 1; i < threads; ++i)
        core_->workers.emplace_back([core, below_normal] { core->WorkerLoop(below_normal); });
}

ThreadPool::ThreadPool(ThreadPool& base, unsigned threads)
    : core_(base.core_), limit_(threads == 0 ? base.limit_ : std::min(threads, base.limit_))
{
}

ThreadPool::~ThreadPool() = default;

void ThreadPool::ForRanges(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body)
{
    if (n == 0)
        return;
    if (grain == 0)
        grain = std::max<std::size_t>(1, n / (std::size_t(limit_) * 4));
    if (limit_ <= 1 || core_->workers.empty() || n <= grain) {
        for (std::size_t begin = 0; begin < n; begin += grain)
            body(begin, std::min(n, begin + grain));
        return;
    }
    const auto job = std::make_shared<Job>(body, n, grain, std::min<unsigned>(limit_, unsigned(core_->workers.size()) + 1u));
    core_->Post(job);
    job->Work();
    core_->Withdraw(job);
    for (int i = 0; i < kSpinRounds && !job->Finished(); ++i)
        Relax();
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        job->finished.wait(lock, [&] { return job->Finished(); });
        error = job->error;
    }
    if (error)
        std::rethrow_exception(error);
}

void ThreadPool::ForEach(std::size_t n, FunctionRef<void(std::size_t)> body)
{
    ForRanges(n, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            body(i);
    });
}

ThreadPool& Shared()
{
    static ThreadPool pool(0, true);
    return pool;
}

void parallel_for(ThreadPool* pool, std::size_t n, FunctionRef<void(std::size_t)> body)
{
    if (pool) {
        // A few chunks per thread: thousands of small items (segments) are
        // not each worth a trip to the shared chunk counter.
        pool->ForRanges(n, 0, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                body(i);
        });
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        body(i);
}

} // namespace pool
