// The sound of a movie file, decoded forward on demand into 44,100 Hz 16-bit stereo.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::media {

class SoundTrack {
public:
    // Null when the file has no sound that can be decoded.
    static std::unique_ptr<SoundTrack> Open(const char* utf8Path);
    ~SoundTrack();

    // Appends the frames of [fromMs, toMs) to `out`, scaled by volume / 100; silence where the
    // track has none.
    void Render(long fromMs, long toMs, unsigned long volume, std::vector<int16_t>& out);

private:
    struct Decoder;
    explicit SoundTrack(std::unique_ptr<Decoder> decoder);
    // Decodes the next block and appends it to the buffer, giving its first frame's time;
    // false at the end of the track.
    bool DecodeBlock(int64_t* startFrame);
    // Decodes until the buffer reaches the frame, or the end.
    void FillTo(int64_t frame);
    void SeekTo(int64_t frame);

    std::unique_ptr<Decoder> decoder_;
    std::vector<int16_t> buffer_;  // interleaved frames from bufferStart_
    int64_t bufferStart_ = 0;
    bool ended_ = false;
};

}  // namespace platform::media
