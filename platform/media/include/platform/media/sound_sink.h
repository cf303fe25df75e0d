// Where a player's sound goes: 16-bit signed stereo samples at 44,100 Hz, interleaved, already
// scaled by the player's volume. By default an SDL2 audio device when one opens, otherwise a
// sink that drops the samples; tests install their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::media {

inline constexpr int kSoundRate = 44100;
inline constexpr int kSoundChannels = 2;

class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual void Write(const int16_t* samples, size_t frames) = 0;
};

using SoundSinkFactory = std::function<std::unique_ptr<SoundSink>()>;
// Players opened afterwards use sinks made by the factory; an empty one restores the default.
void SetSoundSinkFactory(SoundSinkFactory factory);
std::unique_ptr<SoundSink> MakeSoundSink();

}  // namespace platform::media
