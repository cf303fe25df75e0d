// Playing a video file: one player per open file, driven by the toolkit's clock (virtual when
// there is no display, so scripted ticks play the video).
//
// Positions are milliseconds from the first frame. States: 0 stopped (also once the end is
// reached), 1 paused, 2 playing. Every call on a null player does nothing, writes 0 to its
// out value and gives kMediaBadArgument. Main thread only.
#pragma once

#include <cstdint>

#include "platform/media/movie.h"

namespace platform::media {

struct Player;

enum PlayState : unsigned long { kPlayStopped = 0, kPlayPaused = 1, kPlayPlaying = 2 };

// Opens a file (UTF-16 path) for playing; null when it cannot be played, with the reason in
// `error` when given. `view`, when given, is a qim::ChildView that shows the frame at the
// position, fitted and letterboxed into its frame; it must outlive the player. `bundle`,
// `parentWindow` and `flags` are not used here.
Player* MPPlayFile(const char16_t* path, void* view, void* bundle, void* parentWindow, long flags,
                   long* error, long reserved);

// Starts from the current position (from 0 when the end was reached).
long MPPlayStart(Player* player);
long MPPlayPause(Player* player);
long MPPlayResume(Player* player);
// Stops and goes back to 0.
long MPPlayStop(Player* player);
// Closes the file and frees the player; null is ignored.
long MPPlayRelease(Player* player);

// Clamped to 0..duration; a playing player keeps playing from there.
long MPPlaySetPosition(Player* player, unsigned long ms);
long MPPlayGetCurrPosition(Player* player, unsigned long* ms);
long MPPlayGetState(Player* player, unsigned long* state);

// 0..100 (larger values count as 100); the sound samples are scaled by it.
long MPPlaySetVolume(Player* player, unsigned long volume);
long MPPlayGetVolume(Player* player, long* volume);
// Above 0; the position moves `speed` times as fast as the clock.
long MPSetPlaySpeed(Player* player, double speed);
long MPGetPlaySpeed(Player* player, double* speed);

// The movie being played (owned by the player), for MM_GetMovieInfo and frames.
Movie* MPGetMovie(Player* player);

}  // namespace platform::media
