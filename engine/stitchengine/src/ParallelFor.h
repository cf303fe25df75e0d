// Spreads the independent iterations of a loop over worker threads for the
// length of one call; the caller's thread takes a share and waits for the
// rest, so callbacks and results stay on it. Iterations must not touch
// shared state: each writes only its own slots, and the caller combines
// them afterwards in the loop's order, so results equal a single-threaded run.
//
// Threads: one per processor, at most kMaxEngineThreads; TESSARO_THREADS=n in the
// environment limits them (1 runs everything on the caller's thread).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace tessaro {

inline constexpr unsigned kMaxEngineThreads = 8;

// Read at every loop (a few hundred per stitch), so a limit set while the
// program runs holds from the next loop on.
inline unsigned EngineThreads() {
    unsigned n = std::max(1u, std::min(kMaxEngineThreads, std::thread::hardware_concurrency()));
    if (const char* limit = std::getenv("TESSARO_THREADS")) {
        const long wanted = std::strtol(limit, nullptr, 10);
        if (wanted >= 1) n = std::min<unsigned>(n, static_cast<unsigned>(wanted));
    }
    return n;
}

// body(i) for i in [begin, end): thread t takes i = begin + t, + threads, ...
// so that uneven iterations spread evenly. Threads that cannot be started
// leave their share to the caller's thread.
template <typename Body>
void ParallelFor(long begin, long end, Body&& body) {
    const long count = end - begin;
    const unsigned threads =
        static_cast<unsigned>(std::min<long>(EngineThreads(), std::max(0L, count)));
    const auto share = [&](unsigned t, unsigned step) {
        for (long i = begin + t; i < end; i += step) body(i);
    };
    if (threads <= 1) {
        share(0, 1);
        return;
    }
    std::vector<std::thread> workers;
    unsigned started = 0;
    try {
        workers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t) {
            workers.emplace_back(share, t, threads);
            ++started;
        }
    } catch (const std::exception&) {
        // Fewer workers than planned: the caller covers the missing shares.
    }
    share(0, threads);
    for (unsigned t = started + 1; t < threads; ++t) share(t, threads);
    for (std::thread& w : workers) w.join();
}

}  // namespace tessaro
