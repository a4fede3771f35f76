#include "pool/thread_pool.h"

#include "mswin/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#endif
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pool {
namespace {

// How long an idle thread keeps polling before it sleeps: long enough to
// bridge the gap between two loops of one tracking step, short enough not
// to take much from other programs on a busy machine.
constexpr auto kSpin = std::chrono::microseconds(50);

inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins while busy() holds, at most kSpin; true when busy() stopped holding.
template <class Busy>
bool SpinWhile(Busy busy)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (!busy())
                return true;
            Relax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return !busy();
    }
}

// Sleeping on a 32-bit word until it no longer holds value, and waking some
// of the sleepers: one system call for any number of them.
void WaitWhile(std::atomic<std::uint32_t>& word, std::uint32_t value)
{
#if defined(__linux__)
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#else
    word.wait(value);
#endif
}

void Wake(std::atomic<std::uint32_t>& word, int count)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
#else
    if (count == INT_MAX)
        word.notify_all();
    else
        for (int i = 0; i < count; ++i)
            word.notify_one();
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

using Body = FunctionRef<void(std::size_t, std::size_t)>;

// One loop's record, owned by the pool so that a worker arriving late (after
// the last chunk was taken, even after the loop returned) touches only this,
// never the caller's stack. A slot is free while refs is 0; the caller holds
// one reference while its loop runs and every worker inside holds one.
struct alignas(64) Slot {
    std::atomic<std::uint32_t> refs{0};
    std::atomic<bool> live{false}; // the fields below describe a running loop
    const Body* body = nullptr;
    std::size_t n = 0, grain = 1;
    std::uint32_t chunks = 0;
    unsigned limit = 1;               // threads that may work on it
    std::atomic<unsigned> joined{0};  // threads that came, the caller counts
    alignas(64) std::atomic<std::uint32_t> next{0}; // the next chunk to take
    alignas(64) std::atomic<std::uint32_t> done{0}; // chunks finished
    std::atomic<std::uint32_t> waiting{0};          // the caller sleeps on done
    std::mutex error_mutex;
    std::exception_ptr error;

    // Takes and runs chunks until none is left.
    void Work()
    {
        for (;;) {
            const std::uint32_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks)
                return;
            const std::size_t begin = std::size_t(c) * grain;
            try {
                (*body)(begin, std::min(n, begin + grain));
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex);
                if (!error)
                    error = std::current_exception();
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks &&
                waiting.load(std::memory_order_seq_cst) != 0)
                Wake(done, 1);
        }
    }
    bool Spent() const
    {
        return next.load(std::memory_order_relaxed) >= chunks || joined.load(std::memory_order_relaxed) >= limit;
    }
};

constexpr unsigned kSlots = 64;

} // namespace

struct ThreadPool::Core {
    Slot slots[kSlots];
    std::atomic<std::uint64_t> open{0};    // a bit per slot whose loop may take more threads
    std::atomic<std::uint32_t> epoch{0};   // moves when a loop opens; sleepers wait on it
    std::atomic<int> sleeping{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;

    ~Core()
    {
        stop.store(true, std::memory_order_seq_cst);
        epoch.fetch_add(1, std::memory_order_seq_cst);
        Wake(epoch, INT_MAX);
        for (std::thread& t : workers)
            t.join();
    }

    // Wakes one sleeper, if any sleeps.
    void WakeOne()
    {
        if (sleeping.load(std::memory_order_seq_cst) > 0)
            Wake(epoch, 1);
    }

    // Joins one open loop and works on it; false when there was none.
    bool TryWork()
    {
        std::uint64_t mask = open.load(std::memory_order_acquire);
        while (mask) {
            const unsigned i = unsigned(__builtin_ctzll(mask));
            mask &= mask - 1;
            Slot& slot = slots[i];
            slot.refs.fetch_add(1, std::memory_order_seq_cst);
            bool worked = false;
            if (slot.live.load(std::memory_order_acquire) &&
                slot.joined.fetch_add(1, std::memory_order_relaxed) < slot.limit) {
                // Every thread that finds chunks left brings one more: the
                // wake-ups spread over the threads instead of holding up the
                // caller.
                if (!slot.Spent())
                    WakeOne();
                slot.Work();
                worked = true;
            }
            // Still holding the slot, so its bit cannot belong to a later
            // loop yet.
            if (slot.live.load(std::memory_order_acquire) && slot.Spent())
                open.fetch_and(~(std::uint64_t(1) << i), std::memory_order_relaxed);
            slot.refs.fetch_sub(1, std::memory_order_release);
            if (worked)
                return true;
        }
        return false;
    }

    void WorkerLoop(bool below_normal)
    {
        if (below_normal)
            RunBelowNormal();
        for (;;) {
            if (stop.load(std::memory_order_acquire))
                return;
            if (TryWork())
                continue;
            if (SpinWhile([&] {
                    return open.load(std::memory_order_relaxed) == 0 && !stop.load(std::memory_order_relaxed);
                }))
                continue;
            const std::uint32_t seen = epoch.load(std::memory_order_seq_cst);
            sleeping.fetch_add(1, std::memory_order_seq_cst);
            if (open.load(std::memory_order_seq_cst) == 0 && !stop.load(std::memory_order_seq_cst))
                WaitWhile(epoch, seen);
            sleeping.fetch_sub(1, std::memory_order_seq_cst);
        }
    }

    Slot* Acquire()
    {
        for (Slot& slot : slots) {
            std::uint32_t free = 0;
            if (slot.refs.load(std::memory_order_relaxed) == 0 &&
                slot.refs.compare_exchange_strong(free, 1, std::memory_order_acquire))
                return &slot;
        }
        return nullptr;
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
    // Chunks are counted in 32 bits.
    grain = std::max(grain, n / (std::size_t(1) << 31) + 1);
    Slot* slot = limit_ <= 1 || core_->workers.empty() || n <= grain ? nullptr : core_->Acquire();
    if (!slot) {
        for (std::size_t begin = 0; begin < n; begin += grain)
            body(begin, std::min(n, begin + grain));
        return;
    }
    Core& core = *core_;
    const unsigned i = unsigned(slot - core.slots);
    slot->body = &body;
    slot->n = n;
    slot->grain = grain;
    slot->chunks = std::uint32_t((n + grain - 1) / grain);
    slot->limit = std::min<unsigned>(limit_, unsigned(core.workers.size()) + 1u);
    slot->joined.store(1, std::memory_order_relaxed);
    slot->next.store(0, std::memory_order_relaxed);
    slot->done.store(0, std::memory_order_relaxed);
    slot->waiting.store(0, std::memory_order_relaxed);
    slot->error = nullptr;
    slot->live.store(true, std::memory_order_release);
    core.open.fetch_or(std::uint64_t(1) << i, std::memory_order_seq_cst);
    core.epoch.fetch_add(1, std::memory_order_seq_cst);
    core.WakeOne();
    slot->Work();
    core.open.fetch_and(~(std::uint64_t(1) << i), std::memory_order_relaxed);
    const std::uint32_t chunks = slot->chunks;
    // Only chunks being worked on are waited for, never a thread that has
    // not come.
    if (!SpinWhile([&] { return slot->done.load(std::memory_order_acquire) != chunks; })) {
        slot->waiting.store(1, std::memory_order_seq_cst);
        for (std::uint32_t d; (d = slot->done.load(std::memory_order_seq_cst)) != chunks;)
            WaitWhile(slot->done, d);
    }
    std::exception_ptr error = std::move(slot->error);
    slot->error = nullptr;
    slot->live.store(false, std::memory_order_release);
    slot->refs.fetch_sub(1, std::memory_order_release);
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
