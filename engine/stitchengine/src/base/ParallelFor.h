// Spreads the independent iterations of a loop over the engine's worker
// threads for the length of one call; the caller's thread takes part and
// returns once every iteration is done, so callbacks and results stay on it.
// Iterations must not touch shared state: each writes only its own slots, and
// the caller combines them afterwards in the loop's order, so results equal a
// single-threaded run whichever thread ran which iteration.
//
// Threads: one per processor the process may run on, at most kMaxEngineThreads; TESSARO_THREADS=n
// in the environment limits them (1 runs everything on the caller's thread). The workers are
// started once and wait between loops. Iterations are handed out one at a time to whichever thread
// asks first, so a worker that the system schedules late finds the loop done and is not waited for:
// on a busy machine a loop costs at most what it costs on one thread. A loop started inside a loop,
// or while another thread's loop runs, stays on its caller's thread.
#pragma once

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace tessaro {

inline constexpr unsigned kMaxEngineThreads = 8;

// The processors the process may run on (taskset, a container's share), read
// once: workers beyond them only wait for a processor and wake for nothing.
inline unsigned Processors() {
    static const unsigned processors = [] {
#if defined(__linux__)
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
        return std::thread::hardware_concurrency();
    }();
    return processors;
}

// Read at every loop (a few hundred per stitch), so a limit set while the
// program runs holds from the next loop on.
inline unsigned EngineThreads() {
    unsigned n = std::max(1u, std::min(kMaxEngineThreads, Processors()));
    if (const char* limit = std::getenv("TESSARO_THREADS")) {
        const long wanted = std::strtol(limit, nullptr, 10);
        if (wanted >= 1) n = std::min<unsigned>(n, static_cast<unsigned>(wanted));
    }
    return n;
}

class WorkerPool {
public:
    using Call = void (*)(void* context, long i);

    static WorkerPool& Instance() {
        static WorkerPool pool;
        return pool;
    }

    // call(context, i) for i in [begin, end) on the caller and up to `helpers`
    // workers. False, having run nothing, when the pool is busy with another
    // loop or the caller is one of its workers.
    bool Run(long begin, long end, unsigned helpers, Call call, void* context) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_busy || IsWorker()) return false;
        StartWorkers(helpers);
        m_busy = true;
        m_call = call;
        m_context = context;
        m_next.store(begin);
        m_end = end;
        m_open = std::min<size_t>(helpers, m_workers.size());
        ++m_generation;
        lock.unlock();
        m_wake.notify_all();

        Work(call, context, end);

        lock.lock();
        m_open = 0;  // workers not yet awake stay out of this loop
        m_idle.wait(lock, [&] { return m_inside == 0; });
        m_busy = false;
        return true;
    }

    ~WorkerPool() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& w : m_workers) w.join();
    }

private:
    WorkerPool() = default;

    static bool& IsWorkerFlag() {
        thread_local bool worker = false;
        return worker;
    }
    static bool IsWorker() { return IsWorkerFlag(); }

    void Work(Call call, void* context, long end) {
        for (long i = m_next.fetch_add(1); i < end; i = m_next.fetch_add(1)) call(context, i);
    }

    // Workers that cannot be started leave their share to the others.
    void StartWorkers(unsigned wanted) {
        while (m_workers.size() < std::min<size_t>(wanted, kMaxEngineThreads - 1)) {
            try {
                m_workers.emplace_back([this] { WorkerLoop(); });
            } catch (const std::exception&) {
                return;
            }
        }
    }

    void WorkerLoop() {
        IsWorkerFlag() = true;
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && m_open > 0); });
            if (m_stop) return;
            seen = m_generation;
            --m_open;
            ++m_inside;
            const Call call = m_call;
            void* const context = m_context;
            const long end = m_end;
            lock.unlock();
            Work(call, context, end);
            lock.lock();
            if (--m_inside == 0) m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::vector<std::thread> m_workers;
    bool m_busy = false, m_stop = false;
    uint64_t m_generation = 0;
    size_t m_open = 0;    // workers that may still join the current loop
    size_t m_inside = 0;  // workers inside the current loop
    Call m_call = nullptr;
    void* m_context = nullptr;
    std::atomic<long> m_next{0};
    long m_end = 0;
};

// body(i) for i in [begin, end), each once, on the caller's thread and the
// pool's workers.
template <typename Body>
void ParallelFor(long begin, long end, Body&& body) {
    const long count = end - begin;
    const unsigned threads =
        static_cast<unsigned>(std::min<long>(EngineThreads(), std::max(0L, count)));
    if (threads > 1) {
        using Loop = std::remove_reference_t<Body>;
        const auto call = [](void* context, long i) { (*static_cast<Loop*>(context))(i); };
        void* const context = const_cast<void*>(static_cast<const void*>(std::addressof(body)));
        if (WorkerPool::Instance().Run(begin, end, threads - 1, call, context)) return;
    }
    for (long i = begin; i < end; ++i) body(i);
}

// Rows of an image a worker takes at a time in the engine's loops over rows:
// enough work to outweigh handing it out.
inline constexpr long kRowBlock = 32;

// body(first, last) for the blocks [first, last) that cut [begin, end) into
// `block` indices each (the last may be shorter). The cut does not depend on
// the number of threads, so per-block partial results combine the same way
// on any machine.
template <typename Body>
void ParallelForBlocks(long begin, long end, long block, Body&& body) {
    if (end <= begin || block < 1) return;
    ParallelFor(0, (end - begin + block - 1) / block, [&](long b) {
        const long first = begin + b * block;
        body(first, std::min(end, first + block));
    });
}

}  // namespace tessaro
