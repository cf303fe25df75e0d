// The frames of a movie at a list of increasing times, decoded and converted on a thread of
// their own while the caller works on the frame before: frame selection reads every sample
// in order, so the next one can be ready when it is asked for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/movie.h"

namespace platform::media {

class FramesAhead {
public:
    // The movie is the reader's alone until it is destroyed: nothing else may use it then.
    FramesAhead(Movie* movie, std::vector<long> timesMs);
    ~FramesAhead();
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // The frame of the next time as MM_GetVideoFrameDib gives it, in a handle the reader keeps
    // (valid, and to be left unlocked, until the next call); null after the last time or when
    // that frame cannot be had, with the reason in `result` (kMediaOk otherwise).
    char** Next(int& result);

private:
    void Work();

    // The frame the caller holds and two decoded ahead of it.
    static constexpr size_t kSlots = 3;
    Movie* movie_;
    const std::vector<long> times_;
    char** dibs_[kSlots] = {};
    int results_[kSlots] = {};
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t filled_ = 0;  // frames the worker has written
    size_t given_ = 0;   // frames handed to the caller
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace platform::media
