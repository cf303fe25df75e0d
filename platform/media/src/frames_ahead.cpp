#include "platform/media/frames_ahead.h"

#include <utility>

#include "platform/mac/movable_handle.h"

namespace platform::media {

FramesAhead::FramesAhead(Movie* movie, std::vector<long> timesMs)
    : movie_(movie), times_(std::move(timesMs)) {
    for (char**& dib : dibs_) dib = platform::mac::NewHandle(0);
    worker_ = std::thread([this] { Work(); });
}

FramesAhead::~FramesAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
    for (char** dib : dibs_) platform::mac::DisposeHandle(dib);
}

void FramesAhead::Work() {
    for (size_t k = 0; k < times_.size(); ++k) {
        {
            // The slot of frame k is free once the caller has moved past frame k - kSlots.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || k + 1 < given_ + kSlots; });
            if (stop_) return;
        }
        char** dib = dibs_[k % kSlots];
        const int result = dib ? MM_FillVideoFrameDib(movie_, times_[k], dib) : kMediaNoMemory;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_[k % kSlots] = result;
            filled_ = k + 1;
        }
        changed_.notify_all();
        if (result != kMediaOk) return;  // the caller stops at a frame it cannot have
    }
}

char** FramesAhead::Next(int& result) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (given_ >= times_.size() || (given_ > 0 && results_[(given_ - 1) % kSlots] != kMediaOk)) {
        result = kMediaNoFrame;
        return nullptr;
    }
    const size_t k = given_++;
    // The frame handed out before is the caller's no longer: its slot may be filled again.
    changed_.notify_all();
    changed_.wait(lock, [&] { return filled_ > k; });
    result = results_[k % kSlots];
    return result == kMediaOk ? dibs_[k % kSlots] : nullptr;
}

}  // namespace platform::media
