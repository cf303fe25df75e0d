#include "platform/media/player.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/media/sound_sink.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"
#include "sound_track.h"

namespace platform::media {

namespace {
constexpr double kMsPerTick = 1000.0 / 60.0;

int64_t NowTicks() { return qim::Timers().GetClock().NowTicks(); }
}  // namespace

struct Player {
    Movie* movie = nullptr;
    long durationMs = 0;
    PlayState state = kPlayStopped;
    // While playing the position is `baseMs` plus the clock's advance since `baseTick`.
    double baseMs = 0;
    int64_t baseTick = 0;
    double speed = 1.0;
    unsigned long volume = 100;
    // Sound, when the file has any: rendered up to `soundMs` on every tick while playing.
    std::unique_ptr<SoundTrack> sound;
    std::unique_ptr<SoundSink> sink;
    double soundMs = 0;
    uint64_t soundTimer = 0;
    std::vector<int16_t> samples;

    ~Player() {
        StopSound();
        MM_DisposeMovie(&movie);
    }

    void StartSound() {
        soundMs = baseMs;
        if (!sound || soundTimer) return;
        soundTimer = qim::Timers().InstallLoopTimer(1.0 / 60, 1.0 / 60, [this] { PumpSound(); });
    }
    void StopSound() {
        if (soundTimer) qim::Timers().RemoveLoopTimer(soundTimer);
        soundTimer = 0;
    }
    // Sends the sound between the last rendered time and now, at the current volume.
    void PumpSound() {
        const double now = Position();
        if (sound && now > soundMs) {
            samples.clear();
            sound->Render(long(soundMs), long(now), volume, samples);
            if (!samples.empty()) sink->Write(samples.data(), samples.size() / kSoundChannels);
            soundMs = now;
        }
        if (state != kPlayPlaying) StopSound();
    }

    // The position now; reaching the end stops the player there.
    double Position() {
        if (state != kPlayPlaying) return baseMs;
        const double now = baseMs + double(NowTicks() - baseTick) * kMsPerTick * speed;
        if (now >= double(durationMs)) {
            state = kPlayStopped;
            baseMs = double(durationMs);
        }
        return std::min(now, double(durationMs));
    }
    // Makes the current position the new base, so a change of speed or state counts from now.
    void Rebase() {
        baseMs = Position();
        baseTick = NowTicks();
    }
};

Player* MPPlayFile(const char16_t* path, void*, void*, void*, long, long* error, long) {
    auto fail = [error](long code) -> Player* {
        if (error) *error = code;
        return nullptr;
    };
    if (!path || !*path) return fail(kMediaBadArgument);
    std::string utf8;
    if (!qim::pc::Utf16ToUtf8(path, utf8)) return fail(kMediaBadArgument);
    Movie* movie = nullptr;
    const int opened = MM_OpenMovieFromPath(utf8.c_str(), &movie);
    if (opened != kMediaOk) return fail(opened);
    int32_t duration = 0;
    if (MM_GetMovieInfo(movie, kInfoDuration, &duration, sizeof duration) != kMediaOk) duration = 0;
    auto* player = new (std::nothrow) Player;
    if (!player) {
        MM_DisposeMovie(&movie);
        return fail(kMediaNoMemory);
    }
    player->movie = movie;
    player->durationMs = std::max<int32_t>(duration, 0);
    player->sound = SoundTrack::Open(utf8.c_str());
    if (player->sound) player->sink = MakeSoundSink();
    if (!player->sink) player->sound.reset();
    if (error) *error = kMediaOk;
    return player;
}

long MPPlayStart(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->Position() >= double(player->durationMs)) player->baseMs = 0;
    player->Rebase();
    player->state = kPlayPlaying;
    player->StartSound();
    return kMediaOk;
}

long MPPlayPause(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->state == kPlayPlaying) {
        player->PumpSound();
        player->Rebase();
        if (player->state == kPlayPlaying) player->state = kPlayPaused;
        player->StopSound();
    }
    return kMediaOk;
}

long MPPlayResume(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->state == kPlayPaused) {
        player->baseTick = NowTicks();
        player->state = kPlayPlaying;
        player->StartSound();
    }
    return kMediaOk;
}

long MPPlayStop(Player* player) {
    if (!player) return kMediaBadArgument;
    player->StopSound();
    player->state = kPlayStopped;
    player->baseMs = 0;
    return kMediaOk;
}

long MPPlayRelease(Player* player) {
    if (!player) return kMediaBadArgument;
    delete player;
    return kMediaOk;
}

long MPPlaySetPosition(Player* player, unsigned long ms) {
    if (!player) return kMediaBadArgument;
    player->baseMs = double(std::min<unsigned long>(ms, static_cast<unsigned long>(player->durationMs)));
    player->baseTick = NowTicks();
    player->soundMs = player->baseMs;
    return kMediaOk;
}

long MPPlayGetCurrPosition(Player* player, unsigned long* ms) {
    if (ms) *ms = 0;
    if (!player || !ms) return kMediaBadArgument;
    *ms = static_cast<unsigned long>(player->Position() + 0.5);
    return kMediaOk;
}

long MPPlayGetState(Player* player, unsigned long* state) {
    if (state) *state = kPlayStopped;
    if (!player || !state) return kMediaBadArgument;
    player->Position();  // notices the end
    *state = player->state;
    return kMediaOk;
}

long MPPlaySetVolume(Player* player, unsigned long volume) {
    if (!player) return kMediaBadArgument;
    player->PumpSound();  // what played so far keeps the old level
    player->volume = std::min<unsigned long>(volume, 100);
    return kMediaOk;
}

long MPPlayGetVolume(Player* player, long* volume) {
    if (volume) *volume = 0;
    if (!player || !volume) return kMediaBadArgument;
    *volume = long(player->volume);
    return kMediaOk;
}

long MPSetPlaySpeed(Player* player, double speed) {
    if (!player || !(speed > 0)) return kMediaBadArgument;
    player->Rebase();
    player->speed = speed;
    return kMediaOk;
}

long MPGetPlaySpeed(Player* player, double* speed) {
    if (speed) *speed = 0;
    if (!player || !speed) return kMediaBadArgument;
    *speed = player->speed;
    return kMediaOk;
}

Movie* MPGetMovie(Player* player) { return player ? player->movie : nullptr; }

}  // namespace platform::media
