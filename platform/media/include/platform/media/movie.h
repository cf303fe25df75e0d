// Decoding the frames of a video file (MPEG, AVI, MOV/MP4, MTS/M2TS) for the video plug-in
// and the mosaic engine's hosts, on FFmpeg.
//
// Times are milliseconds from the first frame. The frame shown at time t is the last frame
// whose presentation time is t or earlier. Increasing times decode forward from the last
// frame asked for; the movie seeks only for an earlier time or one far ahead. Every frame
// comes at the size of the first (the size the video description gives): a frame of another
// size is scaled to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::media {

struct Movie;

// Result codes.
enum MediaResult : int {
    kMediaOk = 0,
    kMediaNotFound = -43,   // no such file
    kMediaBadFile = -2048,  // not a movie, or no video stream that can be decoded
    kMediaBadArgument = -50,
    kMediaNoFrame = -2049,  // nothing to show at that time, or decoding failed
    kMediaNoMemory = -108,
};

// MM_GetMovieInfo selectors.
constexpr uint32_t MakeSelector(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}
inline constexpr uint32_t kInfoDuration = MakeSelector("dura");  // 4 bytes: int32 milliseconds
inline constexpr uint32_t kInfoVideoDescription = MakeSelector("VIDD");  // 300 bytes
inline constexpr size_t kVideoDescriptionBytes = 300;
// The video description: width and height (int32, native order) at bytes 0 and 4, the
// frame rate (32-bit float, native order) at bytes 296 to 299; the rest zero.
inline constexpr size_t kVideoDescriptionWidthAt = 0;
inline constexpr size_t kVideoDescriptionHeightAt = 4;
inline constexpr size_t kVideoDescriptionRateAt = 296;

// A 32-bit picture: each pixel the bytes alpha, red, green, blue; rows top-down.
struct ArgbPicture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4
};

int MM_OpenMovieFromPath(const char* utf8Path, Movie** movie);
// Closes the movie and clears the pointer; null is ignored.
void MM_DisposeMovie(Movie** movie);
// Fills `buffer` (of `size` bytes) with the information of a selector. kMediaBadArgument for
// an unknown selector or a buffer too small.
int MM_GetMovieInfo(Movie* movie, uint32_t selector, void* buffer, size_t size);
// The frame shown at a time, as a new picture the caller owns; null when there is none.
std::unique_ptr<ArgbPicture> MM_GetVideoFrameData(Movie* movie, long timeMs);
// The frame shown at a time as a 24-bit bottom-up packed DIB (40-byte header, rows padded to
// four bytes, blue, green, red) in a new movable handle; null when there is none.
char** MM_GetVideoFrameDib(Movie* movie, long timeMs);
// The same DIB written into a handle the caller keeps from frame to frame (resized when its
// size differs, so it must not be locked): no allocation once the handle has the frame's size.
// kMediaOk; kMediaNoFrame when there is none (the handle unchanged), kMediaNoMemory when it
// cannot be resized, kMediaBadArgument for a null movie or handle.
int MM_FillVideoFrameDib(Movie* movie, long timeMs, char** dib);

// How often the movie has sought since it was opened (for diagnostics and tests).
long MM_SeekCount(const Movie* movie);

// How many frames decoded since the movie was opened the decoder found damaged: frames given
// with parts concealed, and frames whose data did not decode at all (passed over: the frame
// before stands in for them). A frame decoded again after a seek counts once.
long MM_DamagedFrameCount(const Movie* movie);

}  // namespace platform::media
