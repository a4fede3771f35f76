#pragma once
// The program's thread pool. Data-parallel loops (the estimation's segments
// and flow blocks, the compositing's row bands) hand their index range to it
// in chunks; whichever thread is free takes the next chunk, the caller
// included, so a loop never waits for a thread that has not arrived yet: it
// waits only for chunks that are being worked on. Each thread starts on
// chunks of its own share of the range (the same share in every loop, so
// it finds what it wrote before in its own caches) and then takes what is
// left of the others' shares. Idle workers spin a short
// while before they sleep, because loops come in quick succession during a
// tracking step. A loop may start another loop from one of its chunks, and
// several threads may run loops on one pool at the same time.
//
// Every iteration writes only its own results, so what a loop computes does
// not depend on how its chunks were spread over the threads.
//
// A pool may also be a view of another one: it uses at most a given number
// of the other's threads for each loop, without threads of its own. The
// tracking's "threads" setting is such a view of the shared pool.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace pool {

// A non-owning reference to a callable, cheap to pass down.
template <class Sig>
class FunctionRef;

template <class R, class... A>
class FunctionRef<R(A...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F&& f) // NOLINT: implicit by design
        : obj_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); })
    {
    }
    R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

private:
    void* obj_;
    R (*call_)(void*, A...);
};

class ThreadPool {
public:
    // threads: the threads that work on one loop, the caller included, so
    // the pool starts threads - 1 workers; 0 one per hardware thread.
    explicit ThreadPool(unsigned threads = 0);
    // A view of base that puts at most threads of base's threads (the
    // caller included) on each loop; 0 all of them.
    ThreadPool(ThreadPool& base, unsigned threads);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

    // Threads that can work on one loop.
    unsigned size() const { return limit_; }

    // body(begin, end) over consecutive chunks that cover [0, n) once, each
    // of grain items but the last (grain 0: chosen from n and the threads).
    // Returns when every chunk has returned; the first exception a chunk
    // throws is rethrown then (the other chunks still run).
    void ForRanges(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body);

    // Phases one after another over [0, n), each in chunks as ForRanges
    // makes them: body(phase, begin, end) for every chunk of a phase
    // (phases counted from 0), then, once all of them have returned and
    // before any chunk of the next phase, between(phase) on the calling
    // thread; the phases go on while it returns true. The threads stay on
    // the loop from one phase to the next, so a phase costs a wait for its
    // last chunk rather than the start of a loop: for many short loops over
    // the same range in a row with a little serial work between them. A
    // thread gets about the same chunks in every phase. The first exception
    // a chunk or between throws ends the loop (the other chunks of that
    // phase may still run) and is rethrown.
    void ForPhases(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t, std::size_t)> body,
                   FunctionRef<bool(std::size_t)> between);

    // body(i) for every i in [0, n), one index per chunk.
    void ForEach(std::size_t n, FunctionRef<void(std::size_t)> body);

    struct Core;

private:
    ThreadPool(unsigned threads, bool below_normal);
    friend ThreadPool& Shared();

    // Shared with the views; the last of them to go stops the workers.
    std::shared_ptr<Core> core_;
    unsigned limit_;
};

// The program's pool, one thread per hardware thread. Its workers run below
// normal priority: everything that uses it is background work.
ThreadPool& Shared();

// body(i) for i in [0, n): on the pool when there is one, in chunks of the
// size ForRanges chooses (a few per thread), else in order on the calling
// thread.
void parallel_for(ThreadPool* pool, std::size_t n, FunctionRef<void(std::size_t)> body);

} // namespace pool
