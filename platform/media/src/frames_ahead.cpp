#include "platform/media/frames_ahead.h"

#include <utility>

#include "decoded_frames.h"
#include "platform/mac/movable_handle.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace platform::media {

FramesAhead::FramesAhead(Movie* movie, std::vector<long> timesMs)
    : movie_(movie), times_(std::move(timesMs)) {
    for (char**& dib : dibs_) dib = platform::mac::NewHandle(0);
    for (AVFrame*& frame : decoded_) frame = av_frame_alloc();
    decoder_ = std::thread([this] { Decode(); });
    converter_ = std::thread([this] { Convert(); });
}

FramesAhead::~FramesAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    slotFreed_.notify_all();
    toConvert_.notify_all();
    decoder_.join();
    converter_.join();
    for (AVFrame*& frame : decoded_) av_frame_free(&frame);
    for (char** dib : dibs_) platform::mac::DisposeHandle(dib);
}

void FramesAhead::Decode() {
    for (size_t k = 0; k < times_.size(); ++k) {
        {
            // The decoded slot of frame k is free once frame k - kSlots is converted.
            std::unique_lock<std::mutex> lock(mutex_);
            slotFreed_.wait(lock, [&] { return stop_ || k < converted_ + kSlots; });
            if (stop_) return;
        }
        AVFrame* frame = decoded_[k % kSlots];
        const int result = frame ? TakeFrameAt(movie_, times_[k], frame) : kMediaNoMemory;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            decodeResults_[k % kSlots] = result;
            taken_ = k + 1;
        }
        toConvert_.notify_one();
        if (result != kMediaOk) return;  // the converter passes the failure on
    }
}

void FramesAhead::Convert() {
    for (size_t k = 0; k < times_.size(); ++k) {
        int result;
        {
            // The handle of frame k is free once the caller has moved past frame k - kSlots.
            std::unique_lock<std::mutex> lock(mutex_);
            toConvert_.wait(lock, [&] { return stop_ || (taken_ > k && k + 1 < given_ + kSlots); });
            if (stop_) return;
            result = decodeResults_[k % kSlots];
        }
        char** dib = dibs_[k % kSlots];
        AVFrame* frame = decoded_[k % kSlots];
        if (result == kMediaOk)
            result = dib ? FillDibFromFrame(movie_, frame, dib) : kMediaNoMemory;
        if (frame) av_frame_unref(frame);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_[k % kSlots] = result;
            converted_ = k + 1;
        }
        slotFreed_.notify_one();
        frameReady_.notify_one();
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
    toConvert_.notify_one();
    frameReady_.wait(lock, [&] { return converted_ > k; });
    result = results_[k % kSlots];
    return result == kMediaOk ? dibs_[k % kSlots] : nullptr;
}

}  // namespace platform::media
