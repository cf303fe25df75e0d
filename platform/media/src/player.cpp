/*
 * Plays a movie against the tick clock: the running position is worked out from a base time and a
 * base tick whenever Position is called. The MPPlay functions change the state or the base, and
 * while there is sound or a view a loop timer calls Tick, which sends the sound since the last
 * tick to the sink and draws the current frame. The end of the movie is noticed inside Position,
 * so even a plain query can stop the player.
 */
#include "platform/media/player.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/media/sound_sink.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"
#include "qim/window/child_view.h"
#include "sound_track.h"

namespace platform::media {

namespace {
constexpr double kMsPerTick = 1000.0 / 60.0;

int64_t NowTicks() {
    return qim::Timers().GetClock().NowTicks();
}

// The picture scaled (bilinear) to fit the box, centred on black bars.
std::vector<uint8_t> FitInto(const ArgbPicture& picture, int boxWidth, int boxHeight) {
    std::vector<uint8_t> out(size_t(std::max(boxWidth, 0)) * size_t(std::max(boxHeight, 0)) * 4, 0);
    // Byte 0 of each pixel is alpha, so the bars, and the whole box on the early return below, are
    // opaque black.
    for (size_t i = 0; i < out.size(); i += 4) out[i] = 255;
    if (boxWidth <= 0 || boxHeight <= 0 || picture.width <= 0 || picture.height <= 0) return out;
    // The smaller ratio lets the whole picture fit: 320x240 in a 400x240 box gives min(1.25, 1) =
    // 1, leaving 40 black columns on each side.
    const double scale =
        std::min(double(boxWidth) / picture.width, double(boxHeight) / picture.height);
    // At least one pixel each way, because sx and sy divide by these.
    const int w = std::max(1, int(picture.width * scale + 0.5)),
              h = std::max(1, int(picture.height * scale + 0.5));
    const int left = (boxWidth - w) / 2, top = (boxHeight - h) / 2;
    const double sx = double(picture.width) / w, sy = double(picture.height) / h;
    for (int y = 0; y < h; ++y) {
        // Pixel centres map to pixel centres: at half size, row 0 reads (0 + 0.5) * 2 - 0.5 = 0.5,
        // midway between source rows 0 and 1. When enlarging, the first rows can come out below 0
        // and the last ones past the picture, hence the clamp.
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(picture.height - 1));
        const int y0 = int(fy), y1 = std::min(y0 + 1, picture.height - 1);
        const double ay = fy - y0;
        for (int x = 0; x < w; ++x) {
            const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(picture.width - 1));
            const int x0 = int(fx), x1 = std::min(x0 + 1, picture.width - 1);
            const double ax = fx - x0;
            uint8_t* target = &out[(size_t(top + y) * size_t(boxWidth) + size_t(left + x)) * 4];
            for (int c = 1; c < 4; ++c) {
                auto at = [&](int px, int py) {
                    return double(picture.pixels[(size_t(py) * picture.width + px) * 4 + c]);
                };
                const double v = (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) +
                                 (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
                target[c] = uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
            }
        }
    }
    return out;
}
}  // namespace

// Owns the movie, the sound and the sink, but only borrows the view. The timer callback holds its
// address, so a Player must stay where it was created.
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
    std::vector<int16_t> samples;
    // The view the frame at the position is shown in (null: nothing is drawn).
    qim::ChildView* view = nullptr;
    // Starts at -1, which no position equals, so the first Show draws.
    long shownMs = -1;
    uint64_t tickTimer = 0;

    ~Player() {
        // The timer goes first, since its callback uses the movie and the other members.
        StopTicks();
        MM_DisposeMovie(&movie);
    }

    void StartTicks() {
        // Sound resumes at the base, not at the last rendered time. A timer that is already
        // running is kept, so starting twice does not install two.
        soundMs = baseMs;
        if ((!sound && !view) || tickTimer) return;
        tickTimer = qim::Timers().InstallLoopTimer(1.0 / 60, 1.0 / 60, [this] { Tick(); });
    }
    void StopTicks() {
        if (tickTimer) qim::Timers().RemoveLoopTimer(tickTimer);
        tickTimer = 0;
    }
    // Sends the sound between the last rendered time and now, at the current volume, and shows
    // the frame of now.
    void Tick() {
        const double now = Position();
        if (sound && now > soundMs) {
            samples.clear();
            sound->Render(long(soundMs), long(now), volume, samples);
            if (!samples.empty()) sink->Write(samples.data(), samples.size() / kSoundChannels);
            soundMs = now;
        }
        Show();
        // Position may have stopped the player at the end; by now the last sound and frame have
        // been handed over, so the timer can go.
        if (state != kPlayPlaying) StopTicks();
    }
    void Show() {
        if (!view) return;
        const long ms = long(Position());
        if (ms == shownMs) return;
        shownMs = ms;
        const qim::Rect frame = view->GetFrame();
        // At the end the position equals the duration, just past the last frame, so 10000 of 10000
        // ms asks for 9999.
        std::unique_ptr<ArgbPicture> picture =
            MM_GetVideoFrameData(movie, std::min(ms, durationMs - 1));
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        if (picture) view->SetPicture(FitInto(*picture, width, height), {width, height});
    }

    // The position now; reaching the end stops the player there.
    double Position() {
        if (state != kPlayPlaying) return baseMs;
        // At speed 2, 30 ticks after the base add 30 * 16.67 * 2 = 1000 ms.
        const double now = baseMs + double(NowTicks() - baseTick) * kMsPerTick * speed;
        if (now >= double(durationMs)) {
            state = kPlayStopped;
            baseMs = double(durationMs);
        }
        return std::min(now, double(durationMs));
    }
    // Makes the current position the new base, so a change of speed or state counts from now.
    void Rebase() {
        // Position measures from the old tick, so it has to be read before baseTick moves.
        baseMs = Position();
        baseTick = NowTicks();
    }
};

Player* MPPlayFile(const char16_t* path, void* view, void*, void*, long, long* error, long) {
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
        // No Player owns the movie yet, so it is disposed of by hand.
        MM_DisposeMovie(&movie);
        return fail(kMediaNoMemory);
    }
    player->movie = movie;
    player->durationMs = std::max<int32_t>(duration, 0);
    player->sound = SoundTrack::Open(utf8.c_str());
    if (player->sound) player->sink = MakeSoundSink();
    // Sound and sink exist together or not at all; Tick relies on this when it writes without
    // checking the sink.
    if (!player->sink) player->sound.reset();
    player->view = static_cast<qim::ChildView*>(view);
    player->Show();
    if (error) *error = kMediaOk;
    return player;
}

long MPPlayStart(Player* player) {
    if (!player) return kMediaBadArgument;
    // Only a player standing at the end rewinds; a position set while stopped is where playing
    // begins.
    if (player->Position() >= double(player->durationMs)) player->baseMs = 0;
    player->Rebase();
    player->state = kPlayPlaying;
    player->StartTicks();
    return kMediaOk;
}

long MPPlayPause(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->state == kPlayPlaying) {
        // The sound up to this moment must go out while the state is still playing and the clock
        // still counts.
        player->Tick();
        player->Rebase();
        // Tick or Rebase may have reached the end, and then the player stays stopped instead of
        // paused.
        if (player->state == kPlayPlaying) player->state = kPlayPaused;
        player->StopTicks();
    }
    return kMediaOk;
}

long MPPlayResume(Player* player) {
    if (!player) return kMediaBadArgument;
    if (player->state == kPlayPaused) {
        // baseMs already holds the paused position; without a fresh tick the time spent paused
        // would count as played.
        player->baseTick = NowTicks();
        player->state = kPlayPlaying;
        player->StartTicks();
    }
    return kMediaOk;
}

long MPPlayStop(Player* player) {
    if (!player) return kMediaBadArgument;
    player->StopTicks();
    // Set before Show, or Position would still add clock time to the zeroed base.
    player->state = kPlayStopped;
    player->baseMs = 0;
    player->Show();
    return kMediaOk;
}

long MPPlayRelease(Player* player) {
    if (!player) return kMediaBadArgument;
    delete player;
    return kMediaOk;
}

long MPPlaySetPosition(Player* player, unsigned long ms) {
    if (!player) return kMediaBadArgument;
    player->baseMs =
        double(std::min<unsigned long>(ms, static_cast<unsigned long>(player->durationMs)));
    player->baseTick = NowTicks();
    // The sound mark jumps along, otherwise the next tick would render the stretch that was
    // skipped.
    player->soundMs = player->baseMs;
    player->Show();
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
    player->Tick();  // what played so far keeps the old level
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
    // Written as a negation so that NaN is refused too.
    if (!player || !(speed > 0)) return kMediaBadArgument;
    // Time so far must count at the old speed: 60 ticks at speed 1, then 30 at speed 2, give 1000
    // + 1000 ms, not 3000.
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

Movie* MPGetMovie(Player* player) {
    return player ? player->movie : nullptr;
}

}  // namespace platform::media
