/*
 * Supplies the place where rendered samples go: a sink from the installed factory if there is one,
 * else an SDL audio device. When SDL cannot start or open a device, a sink that discards its
 * samples takes over, so the default path does not return null.
 */
#include "platform/media/sound_sink.h"

#include <SDL.h>

namespace platform::media {

namespace {

class NullSink final : public SoundSink {
public:
    void Write(const int16_t*, size_t) override {}
};

class SdlSink final : public SoundSink {
public:
    explicit SdlSink(SDL_AudioDeviceID device) : device_(device) {
        // SDL opens devices paused; without this the queue would fill in silence.
        SDL_PauseAudioDevice(device_, 0);
    }
    ~SdlSink() override { SDL_CloseAudioDevice(device_); }
    void Write(const int16_t* samples, size_t frames) override {
        SDL_QueueAudio(device_, samples, Uint32(frames * kSoundChannels * sizeof(int16_t)));
    }

private:
    SDL_AudioDeviceID device_;
};

std::unique_ptr<SoundSink> DefaultSink() {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::make_unique<NullSink>();
    SDL_AudioSpec want{};
    want.freq = kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = kSoundChannels;
    want.samples = 2048;
    // Allowing no changes makes SDL convert to the hardware's format itself, so Write can rely on
    // the wanted one.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) return std::make_unique<NullSink>();
    return std::make_unique<SdlSink>(device);
}

SoundSinkFactory& Factory() {
    static SoundSinkFactory factory;
    return factory;
}

}  // namespace

void SetSoundSinkFactory(SoundSinkFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<SoundSink> MakeSoundSink() {
    return Factory() ? Factory()() : DefaultSink();
}

}  // namespace platform::media
