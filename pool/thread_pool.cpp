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

// After this much spinning a thread waiting for the others' chunks of a
// phase gives its core away on every round: on a busy machine a thread
// that holds one of them may be waiting for a core, and every phase waits
// for it.
constexpr auto kYieldAfter = std::chrono::microseconds(5);

// Spins while busy() holds, at most kSpin (yielding after kYieldAfter when
// asked to); true when busy() stopped holding.
template <class Busy>
bool SpinWhile(Busy busy, bool yield = false)
{
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + kSpin, yield_from = start + kYieldAfter;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (!busy())
                return true;
            Relax();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return !busy();
        if (yield && now >= yield_from)
            std::this_thread::yield();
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
using PhaseBody = FunctionRef<void(std::size_t, std::size_t, std::size_t)>;
using Between = FunctionRef<bool(std::size_t)>;

// A loop's chunks are split into as many groups of consecutive chunks as
// threads may work on it, each group over the same share of the range in
// every loop, and every thread starts on a group of its own: the caller on
// the first, worker k on group k + 1. So a thread gets about the same items
// from one loop (or phase) to the next over the same range, and the same
// share of ranges of other sizes, and finds in its own caches what it wrote
// there before. When its group is spent it takes chunks from the others',
// so a thread that comes late or not at all holds nothing up.
constexpr unsigned kMaxGroups = 64;

// Which thread is running: a worker of which pool, its number there.
struct Self {
    const void* core = nullptr;
    unsigned index = 0;
};
thread_local Self t_self;

// The chunks taken from one group in one phase, the phase in the high half:
// a count left by an earlier phase counts as none, so nothing is reset
// between phases, and a thread still in a phase that has ended finds
// nothing to take.
struct alignas(64) Group {
    std::atomic<std::uint64_t> taken{0};
    std::uint32_t first = 0, count = 0; // chunks [first, first + count)

    // A chunk of phase p, or false when the group has none left in it.
    bool Take(std::uint32_t p, std::uint32_t& chunk)
    {
        std::uint64_t v = taken.load(std::memory_order_relaxed);
        for (;;) {
            const auto tag = std::uint32_t(v >> 32);
            std::uint32_t t = std::uint32_t(v);
            if (tag != p) {
                // Later than p: p is over. Earlier: not taken from in p yet.
                if (std::int32_t(tag - p) > 0)
                    return false;
                t = 0;
            }
            if (t >= count)
                return false;
            if (taken.compare_exchange_weak(v, (std::uint64_t(p) << 32) | (t + 1), std::memory_order_relaxed)) {
                chunk = first + t;
                return true;
            }
        }
    }
    bool Left(std::uint32_t p) const
    {
        const std::uint64_t v = taken.load(std::memory_order_relaxed);
        return std::uint32_t(v >> 32) != p ? std::int32_t(std::uint32_t(v >> 32) - p) < 0 && count != 0
                                          : std::uint32_t(v) < count;
    }
};

// The stage of a loop when it is over.
constexpr std::uint32_t kEnded = 0xffffffffu;

// One loop's record, owned by the pool so that a worker arriving late (after
// the last chunk was taken, even after the loop returned) touches only this,
// never the caller's stack. A slot is free while refs is 0; the caller holds
// one reference while its loop runs and every worker inside holds one.
struct alignas(64) Slot {
    std::atomic<std::uint32_t> refs{0};
    std::atomic<bool> live{false}; // the fields below describe a running loop
    const Body* body = nullptr;             // a plain loop's
    const PhaseBody* phase_body = nullptr;  // or a loop of phases'
    const Between* between = nullptr;
    std::size_t n = 0, grain = 1;
    std::uint32_t chunks = 0;
    unsigned limit = 1;               // threads that may work on it
    unsigned groups = 1;
    std::atomic<unsigned> joined{0};  // threads that came, the caller counts
    // The running phase (0 for a plain loop) or kEnded; threads waiting
    // for the next phase sleep on it.
    alignas(64) std::atomic<std::uint32_t> stage{0};
    std::atomic<std::uint32_t> stage_sleepers{0};
    // Phases whose every chunk has returned; the caller sleeps on it.
    alignas(64) std::atomic<std::uint32_t> completed{0};
    std::atomic<std::uint32_t> caller_sleeps{0};
    alignas(64) std::atomic<std::uint64_t> done{0}; // chunks finished, over all phases
    std::mutex error_mutex;
    std::exception_ptr error;
    std::atomic<bool> failed{false};
    Group group[kMaxGroups];

    // Chunks of grain items over [0, n), in groups over equal shares of
    // the items: group g holds the chunks that begin in [g n / G,
    // (g + 1) n / G).
    void Split(unsigned count)
    {
        groups = count;
        const auto share = [&](unsigned g) {
            // floor(n g / count) without overflow
            const std::size_t item = n / count * g + n % count * g / count;
            return std::uint32_t((item + grain - 1) / grain);
        };
        std::uint32_t first = 0;
        for (unsigned g = 0; g < count; ++g) {
            const std::uint32_t end = g + 1 == count ? chunks : share(g + 1);
            group[g].first = first;
            group[g].count = end - first;
            group[g].taken.store(0, std::memory_order_relaxed);
            first = end;
        }
    }

    // Takes and runs chunks of the running phase, first from group home,
    // until none is left in it.
    void Take(std::uint32_t p, unsigned home)
    {
        home %= groups;
        for (unsigned k = 0; k < groups; ++k) {
            unsigned g = home + k;
            if (g >= groups)
                g -= groups;
            for (std::uint32_t c; group[g].Take(p, c);)
                Run(p, c);
        }
    }
    // A worker's part: chunks until none is left in the loop, in a loop of
    // phases phase after phase until the end.
    void Work(unsigned home)
    {
        for (;;) {
            const std::uint32_t p = stage.load(std::memory_order_acquire);
            if (p == kEnded)
                return;
            Take(p, home);
            if (!phase_body)
                return;
            // Nothing left to take in p: wait for the next phase.
            WaitWhileEqual(stage, stage_sleepers, p);
        }
    }
    // The caller's part: its chunks, the wait for the others', and between
    // phases the serial part, until the end.
    void Lead()
    {
        for (std::uint32_t p = 0;; ++p) {
            Take(p, 0);
            // Only chunks being worked on are waited for, never a thread
            // that has not come.
            WaitWhileEqual(completed, caller_sleeps, p);
            bool more = false;
            if (phase_body && !failed.load(std::memory_order_relaxed)) {
                try {
                    more = (*between)(p);
                } catch (...) {
                    Fail();
                }
            }
            stage.store(more && p + 1 != kEnded ? p + 1 : kEnded, std::memory_order_seq_cst);
            if (stage_sleepers.load(std::memory_order_seq_cst) != 0)
                Wake(stage, INT_MAX);
            if (!more)
                return;
        }
    }
    void Run(std::uint32_t p, std::uint32_t c)
    {
        const std::size_t begin = std::size_t(c) * grain;
        try {
            if (phase_body)
                (*phase_body)(p, begin, std::min(n, begin + grain));
            else
                (*body)(begin, std::min(n, begin + grain));
        } catch (...) {
            Fail();
        }
        if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == (std::uint64_t(p) + 1) * chunks) {
            completed.store(p + 1, std::memory_order_seq_cst);
            if (caller_sleeps.load(std::memory_order_seq_cst) != 0)
                Wake(completed, 1);
        }
    }
    void Fail()
    {
        std::lock_guard<std::mutex> lock(error_mutex);
        if (!error)
            error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
    }
    // Returns when word no longer holds value (the next phase, or the end of
    // the chunks being worked on); sleepers counts those asleep.
    static void WaitWhileEqual(std::atomic<std::uint32_t>& word, std::atomic<std::uint32_t>& sleepers,
                               std::uint32_t value)
    {
        if (SpinWhile([&] { return word.load(std::memory_order_acquire) == value; }, true))
            return;
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        while (word.load(std::memory_order_seq_cst) == value)
            WaitWhile(word, value);
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
    bool Spent() const
    {
        if (joined.load(std::memory_order_relaxed) >= limit)
            return true;
        const std::uint32_t p = stage.load(std::memory_order_relaxed);
        if (p == kEnded)
            return true;
        if (phase_body)
            return false;
        for (unsigned g = 0; g < groups; ++g)
            if (group[g].Left(p))
                return false;
        return true;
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
                slot.Work(t_self.core == this ? t_self.index + 1 : 0);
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

    void WorkerLoop(unsigned index, bool below_normal)
    {
        t_self = {this, index};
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
        core_->workers.emplace_back([core, i, below_normal] { core->WorkerLoop(i - 1, below_normal); });
}

ThreadPool::ThreadPool(ThreadPool& base, unsigned threads)
    : core_(base.core_), limit_(threads == 0 ? base.limit_ : std::min(threads, base.limit_))
{
}

ThreadPool::~ThreadPool() = default;

namespace {
// Chunks are counted in 32 bits; grain 0 gives a few chunks per thread.
std::size_t chunk_grain(std::size_t n, std::size_t grain, unsigned threads)
{
    if (grain == 0)
        grain = std::max<std::size_t>(1, n / (std::size_t(threads) * 4));
    return std::max(grain, n / (std::size_t(1) << 31) + 1);
}

// Runs a loop (body) or a loop of phases (phase_body and between) on a
// slot: opens it to the workers, works on it, waits for its end.
void RunSlot(ThreadPool::Core& core, unsigned limit, Slot* slot, std::size_t n, std::size_t grain, const Body* body,
             const PhaseBody* phase_body, const Between* between)
{
    const unsigned i = unsigned(slot - core.slots);
    slot->body = body;
    slot->phase_body = phase_body;
    slot->between = between;
    slot->n = n;
    slot->grain = grain;
    slot->chunks = std::uint32_t((n + grain - 1) / grain);
    slot->limit = std::min<unsigned>(limit, unsigned(core.workers.size()) + 1u);
    slot->joined.store(1, std::memory_order_relaxed);
    slot->Split(std::min(slot->limit, kMaxGroups));
    slot->stage.store(0, std::memory_order_relaxed);
    slot->stage_sleepers.store(0, std::memory_order_relaxed);
    slot->completed.store(0, std::memory_order_relaxed);
    slot->caller_sleeps.store(0, std::memory_order_relaxed);
    slot->done.store(0, std::memory_order_relaxed);
    slot->failed.store(false, std::memory_order_relaxed);
    slot->error = nullptr;
    slot->live.store(true, std::memory_order_release);
    core.open.fetch_or(std::uint64_t(1) << i, std::memory_order_seq_cst);
    core.epoch.fetch_add(1, std::memory_order_seq_cst);
    core.WakeOne();
    slot->Lead();
    core.open.fetch_and(~(std::uint64_t(1) << i), std::memory_order_relaxed);
    std::exception_ptr error = std::move(slot->error);
    slot->error = nullptr;
    slot->live.store(false, std::memory_order_release);
    slot->refs.fetch_sub(1, std::memory_order_release);
    if (error)
        std::rethrow_exception(error);
}
} // namespace

void ThreadPool::ForRanges(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body)
{
    if (n == 0)
        return;
    grain = chunk_grain(n, grain, limit_);
    Slot* slot = limit_ <= 1 || core_->workers.empty() || n <= grain ? nullptr : core_->Acquire();
    if (!slot) {
        for (std::size_t begin = 0; begin < n; begin += grain)
            body(begin, std::min(n, begin + grain));
        return;
    }
    RunSlot(*core_, limit_, slot, n, grain, &body, nullptr, nullptr);
}

void ThreadPool::ForPhases(std::size_t n, std::size_t grain,
                           FunctionRef<void(std::size_t, std::size_t, std::size_t)> body,
                           FunctionRef<bool(std::size_t)> between)
{
    grain = chunk_grain(std::max<std::size_t>(n, 1), grain, limit_);
    Slot* slot = limit_ <= 1 || core_->workers.empty() || n <= grain ? nullptr : core_->Acquire();
    if (!slot) {
        for (std::size_t phase = 0;; ++phase) {
            for (std::size_t begin = 0; begin < n; begin += grain)
                body(phase, begin, std::min(n, begin + grain));
            if (!between(phase))
                return;
        }
    }
    RunSlot(*core_, limit_, slot, n, grain, nullptr, &body, &between);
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
