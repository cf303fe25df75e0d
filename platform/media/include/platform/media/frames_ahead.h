// The frames of a movie at a list of increasing times, decoded on a thread of their own and
// converted on another while the caller works on the frame before: frame selection reads
// every sample in order, so the next one can be ready when it is asked for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/movie.h"

struct AVFrame;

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
    void Decode();
    void Convert();

    // The frame the caller holds and two converted ahead of it; as many decoded frames wait
    // for the converter.
    static constexpr size_t kSlots = 3;
    Movie* movie_;
    const std::vector<long> times_;
    AVFrame* decoded_[kSlots] = {};
    int decodeResults_[kSlots] = {};
    char** dibs_[kSlots] = {};
    int results_[kSlots] = {};
    std::mutex mutex_;
    // One a waiting thread, so that a change wakes only the thread it lets on.
    std::condition_variable slotFreed_, toConvert_, frameReady_;
    size_t taken_ = 0;      // frames the decoder has referenced
    size_t converted_ = 0;  // frames the converter has written (their decoded slots free again)
    size_t given_ = 0;      // frames handed to the caller
    bool stop_ = false;
    std::thread decoder_, converter_;
};

}  // namespace platform::media
