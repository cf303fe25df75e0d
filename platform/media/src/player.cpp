#include "platform/media/player.h"

#include <algorithm>
#include <new>
#include <string>

#include "qim/pc/utf.h"
#include "qim/timer.h"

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

    ~Player() { MM_DisposeMovie(&movie); }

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
    if (error) *error = kMediaOk;
    return player;
}

long MPPlayStart(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->Position() >= double(player->durationMs)) player->baseMs = 0;
    player->Rebase();
    player->state = kPlayPlaying;
    return kMediaOk;
}

long MPPlayPause(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->state == kPlayPlaying) {
        player->Rebase();
        if (player->state == kPlayPlaying) player->state = kPlayPaused;
    }
    return kMediaOk;
}

long MPPlayResume(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->state == kPlayPaused) {
        player->baseTick = NowTicks();
        player->state = kPlayPlaying;
    }
    return kMediaOk;
}

long MPPlayStop(Player* player) {
    if (!player) return kMediaBadArgument;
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
