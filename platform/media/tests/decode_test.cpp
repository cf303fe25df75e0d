// Decoding clips made at test time by the ffmpeg program from a real photo: a window moving
// 4 pixels per frame over the photo, in each container and codec a video file may come in.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "damage_file.h"
#include "platform/mac/movable_handle.h"
#include "platform/media/frames_ahead.h"
#include "platform/media/movie.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

// POSIX leaves this declaration to the program; passing it on gives ffmpeg the test's own
// environment.
extern char** environ;

namespace platform::media {
namespace {

namespace fs = std::filesystem;

// 250 frames at 25 per second make 10 seconds. The photo must reach at least row 720 + 240 = 960
// and column 4 * 249 + 320 = 1316.
constexpr int kWidth = 320, kHeight = 240, kFrames = 250, kStep = 4, kTop = 720;
const std::string kPhoto = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg";

// Runs the ffmpeg program with an argument vector and waits for it; its exit status.
int RunFfmpeg(const std::vector<std::string>& arguments) {
    // The array only borrows the strings' characters, so `arguments` must outlive the call;
    // posix_spawn wants non-const pointers and a null at the end.
    std::vector<char*> argv = {const_cast<char*>(QUILLORA_FFMPEG)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, QUILLORA_FFMPEG, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A program killed by a signal has no exit status and gives -1, as a failed spawn does, so 0
    // means a real success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The photo, the strip cut from it and the temporary folder are made once and shared by the whole
// suite. Tests write their clips into the one folder, so each needs file names of its own.
class Clips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "media_decode_XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so on success `pattern` is the
        // folder's real name.
        folder_ = mkdtemp(pattern.data()) ? pattern : "";
        ASSERT_EQ(qim::codecs::DecodeImageFile(kPhoto, photo_), 0);
        // The band the window moves over, as a small lossless picture: ffmpeg decodes its
        // input again for every frame.
        const int stripWidth = kWidth + kStep * (kFrames - 1);
        strip_ = folder_ + "/strip.bmp";
        // The view points into the photo from row 720 on and keeps the photo's row length as its
        // stride, so the band is cut out without copying.
        qim::codecs::ImageView band{&photo_.pixels[size_t(kTop) * photo_.width * 3], stripWidth,
                                    kHeight, ptrdiff_t(photo_.width) * 3, 24};
        qim::codecs::EncodeOptions bmp;
        bmp.format = qim::codecs::ImageFormat::kBmp;
        ASSERT_EQ(qim::codecs::EncodeImageFile(strip_, band, bmp), 0);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // An empty name means no folder was made, so there is nothing to remove. The error code
        // form keeps a failed removal from throwing.
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // A 10-second clip at 25 frames per second: frame i shows the photo at (4 i, 720).
    static std::string MakeClip(const std::string& name, const std::vector<std::string>& codec) {
        const std::string path = folder_ + "/" + name;
        std::vector<std::string> args = {"-v",
                                         "error",
                                         "-y",
                                         "-loop",
                                         "1",
                                         "-framerate",
                                         "25",
                                         "-i",
                                         strip_,
                                         "-vf",
                                         "crop=320:240:'n*4':0",
                                         "-frames:v",
                                         std::to_string(kFrames)};
        // ffmpeg applies options to the file named after them, so the codec options must come
        // before the output path.
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(path);
        // A failed run is recorded but does not stop the test here; the caller then meets it when
        // opening the clip.
        EXPECT_EQ(RunFfmpeg(args), 0) << name;
        return path;
    }

    // Peak signal-to-noise ratio of a bottom-up DIB against the photo's window of frame i.
    static double Psnr(char** dib, int frame) {
        const auto* p = reinterpret_cast<const uint8_t*>(*dib);
        // DIB rows are padded to a multiple of 4 bytes: 320 pixels take exactly 960, while 322
        // would take 966 and be padded to 968.
        const size_t step = (size_t(kWidth) * 3 + 3) & ~size_t{3};
        double squares = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The pixels follow a 40-byte header and the bottom row comes first, so
                    // picture row 0 is stored row 239.
                    const int got = p[40 + size_t(kHeight - 1 - y) * step + size_t(x) * 3 + c];
                    const int want =
                        photo_.pixels
                            [(size_t(kTop + y) * photo_.width + size_t(frame * kStep + x)) * 3 + c];
                    squares += double(got - want) * (got - want);
                }
        const double mse = squares / (double(kWidth) * kHeight * 3);
        // The floor avoids dividing by zero for identical pictures. The 30 dB that the tests ask
        // for means a mean squared error of about 65, or roughly 8 levels per channel.
        return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
    }

    static std::string folder_, strip_;
    static qim::codecs::DecodedImage photo_;
};

std::string Clips::folder_;
std::string Clips::strip_;
qim::codecs::DecodedImage Clips::photo_;

TEST_F(Clips, EveryContainerGivesDurationRateAndFrames) {
    struct Case {
        const char* name;
        std::vector<std::string> codec;
    };
    const Case cases[] = {
        {"clip.avi", {"-c:v", "mjpeg", "-q:v", "2"}},
        {"clip.mp4", {"-c:v", "mpeg4", "-q:v", "2"}},
        {"clip.mov", {"-c:v", "mjpeg", "-q:v", "2"}},
        {"clip.mpg", {"-c:v", "mpeg2video", "-q:v", "2"}},
        {"clip.m2ts", {"-c:v", "mpeg2video", "-q:v", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeClip(c.name, c.codec);
        Movie* movie = nullptr;
        ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), 0);
        int32_t duration = 0;
        ASSERT_EQ(MM_GetMovieInfo(movie, kInfoDuration, &duration, 4), 0);
        // The tolerance is one frame, 40 ms at 25 frames per second, as containers differ in how
        // they state the length.
        EXPECT_NEAR(duration, 10000, 40);
        uint8_t description[kVideoDescriptionBytes];
        ASSERT_EQ(MM_GetMovieInfo(movie, kInfoVideoDescription, description, sizeof description),
                  0);
        float rate;
        // Copied out byte by byte, since a float inside a byte array need not be aligned.
        std::memcpy(&rate, description + kVideoDescriptionRateAt, 4);
        EXPECT_FLOAT_EQ(rate, 25.0f);
        // Every frame in order, as frame selection samples a video: no seeking.
        double worst = 1e9;
        int worstFrame = -1;
        for (int i = 0; i < kFrames; ++i) {
            char** dib = MM_GetVideoFrameDib(movie, i * 40);
            ASSERT_NE(dib, nullptr) << "frame " << i;
            const double psnr = Psnr(dib, i);
            // Only the worst frame is kept, so a failure gives one message naming that frame
            // instead of up to 250.
            if (psnr < worst) worst = psnr, worstFrame = i;
            // Every handle from MM_GetVideoFrameDib belongs to the caller and is released here.
            platform::mac::DisposeHandle(dib);
        }
        EXPECT_GE(worst, 30.0) << "frame " << worstFrame;
        EXPECT_EQ(MM_SeekCount(movie), 0);
        // Back to an earlier time, and far ahead: the right frames after a seek.
        for (const int frame : {50, 240, 3}) {
            // The extra 20 ms asks in the middle of a frame: 2020 ms lies between frame 50 at 2000
            // and frame 51 at 2040, and must give frame 50.
            char** dib = MM_GetVideoFrameDib(movie, frame * 40 + 20);
            ASSERT_NE(dib, nullptr) << "frame " << frame;
            EXPECT_GE(Psnr(dib, frame), 30.0) << "frame " << frame;
            platform::mac::DisposeHandle(dib);
        }
        // One seek for each jump: back from 249 to 50, ahead to 240, and back to 3.
        EXPECT_EQ(MM_SeekCount(movie), 3);
        MM_DisposeMovie(&movie);
        EXPECT_EQ(movie, nullptr);
    }
}

// The 24-bit frame against the 32-bit one of the same time: the two conversions agree up to
// rounding, and each comes at the movie's size.
void ExpectDibMatchesArgb(Movie* movie, long ms, int width, int height) {
    char** dib = MM_GetVideoFrameDib(movie, ms);
    const std::unique_ptr<ArgbPicture> argb = MM_GetVideoFrameData(movie, ms);
    // An ASSERT in a helper leaves only the helper, so the calling test carries on and still
    // disposes of its movie.
    ASSERT_NE(dib, nullptr);
    ASSERT_TRUE(argb);
    const auto* p = reinterpret_cast<const uint8_t*>(*dib);
    int32_t dibWidth, dibHeight;
    // In the DIB header the width is the 32-bit value at byte 4 and the height the one at byte 8.
    std::memcpy(&dibWidth, p + 4, 4);
    std::memcpy(&dibHeight, p + 8, 4);
    EXPECT_EQ(dibWidth, width);
    EXPECT_EQ(dibHeight, height);
    EXPECT_EQ(argb->width, width);
    EXPECT_EQ(argb->height, height);
    // The loops below index by the expected size, so they run only when both pictures really have
    // it; otherwise they could read past the pixels.
    if (dibWidth == width && dibHeight == height && argb->width == width &&
        argb->height == height) {
        const size_t step = (size_t(width) * 3 + 3) & ~size_t{3};
        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int bgr = p[40 + size_t(height - 1 - y) * step + size_t(x) * 3 + c];
                    // The DIB stores blue, green, red and the other picture alpha, red, green,
                    // blue, so channel c matches byte 3 - c: blue is 0 against 3, red 2 against 1.
                    const int same = argb->pixels[(size_t(y) * width + x) * 4 + 3 - c];
                    if (std::abs(bgr - same) > worst)
                        worst = std::abs(bgr - same), worstX = x, worstY = y;
                }
        EXPECT_LE(worst, 4) << "at " << worstX << "," << worstY;
    }
    platform::mac::DisposeHandle(dib);
}

// Widths that are no multiple of 16: the scaler writes whole blocks of pixels per row. One
// ffmpeg run crops every width from one source; odd widths have no 4:2:0 H.264 form, so they
// come in 4:4:4.
TEST_F(Clips, EveryWidthFrom320To360) {
    constexpr int kNarrowest = 320, kWidest = 360;
    // split needs one output for each width: 360 - 320 + 1 = 41, labelled s320 to s360.
    std::string graph = "split=" + std::to_string(kWidest - kNarrowest + 1);
    for (int width = kNarrowest; width <= kWidest; ++width)
        graph += "[s" + std::to_string(width) + "]";
    std::vector<std::string> args = {
        "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=360x48:rate=25"};
    for (int width = kNarrowest; width <= kWidest; ++width) {
        const std::string w = std::to_string(width);
        // Each branch crops its own copy from the left edge and gets a c label, which the -map
        // option below ties to one output file.
        graph += ";[s" + w + "]crop=" + w + ":48:0:0[c" + w + "]";
        args.insert(args.end(),
                    {"-map", "[c" + w + "]", "-frames:v", "2", "-c:v", "libx264", "-threads", "1",
                     "-pix_fmt", width % 2 ? "yuv444p" : "yuv420p", folder_ + "/w" + w + ".mp4"});
    }
    // The graph is complete only after the loop, so it is slipped in behind the first seven
    // arguments, which end with the input, and ahead of the outputs.
    args.insert(args.begin() + 7, {"-filter_complex", graph});
    ASSERT_EQ(RunFfmpeg(args), 0);
    for (int width = kNarrowest; width <= kWidest; ++width) {
        SCOPED_TRACE(width);
        const std::string path = folder_ + "/w" + std::to_string(width) + ".mp4";
        Movie* movie = nullptr;
        ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), 0);
        // At 25 frames per second, 40 ms is the second of the clip's two frames.
        ExpectDibMatchesArgb(movie, 40, width, 48);
        MM_DisposeMovie(&movie);
    }
}

// An MJPEG stream whose second frame is wider than the first: every frame at the first size.
TEST_F(Clips, FramesOfAnotherSizeAreScaled) {
    const int widths[] = {320, 328, 320};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RunFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=" + std::to_string(widths[i]) + "x48", "-frames:v", "1",
                             folder_ + "/sized" + std::to_string(i + 1) + ".jpg"}),
                  0);
    const std::string path = folder_ + "/sizes.avi";
    // Copying the stream keeps every JPEG as it is, with its own size; encoding again would have
    // brought them all to one width.
    ASSERT_EQ(RunFfmpeg({"-v", "error", "-y", "-framerate", "10", "-i", folder_ + "/sized%d.jpg",
                         "-c:v", "copy", path}),
              0);
    Movie* movie = nullptr;
    ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), 0);
    uint8_t description[kVideoDescriptionBytes];
    ASSERT_EQ(MM_GetMovieInfo(movie, kInfoVideoDescription, description, sizeof description), 0);
    int32_t width;
    std::memcpy(&width, description + kVideoDescriptionWidthAt, 4);
    // The description gives the first frame's width, and the wider second frame has to come back
    // at that size.
    EXPECT_EQ(width, 320);
    // At 10 frames per second these are the starts of the three frames, the middle one being the
    // 328-pixel picture.
    for (const long ms : {0, 100, 200}) {
        SCOPED_TRACE(ms);
        ExpectDibMatchesArgb(movie, ms, 320, 48);
    }
    MM_DisposeMovie(&movie);
}

// Damaged frames are counted, each once however often it is decoded, and the frames after
// them still come; a clean clip counts none.
TEST_F(Clips, DamagedFramesAreCounted) {
    struct Case {
        const char* name;
        std::vector<std::string> codec;
    };
    const Case cases[] = {
        {"damaged.mp4", {"-c:v", "libx264", "-threads", "1", "-pix_fmt", "yuv420p"}},
        {"damaged.avi", {"-c:v", "mjpeg", "-q:v", "3"}},
    };
    constexpr int kClipFrames = 50;
    for (const Case& c : cases) {
        const std::string clean = folder_ + "/clean-" + c.name, damaged = folder_ + "/" + c.name;
        std::vector<std::string> args = {"-v",
                                         "error",
                                         "-y",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=160x120:rate=25",
                                         "-frames:v",
                                         std::to_string(kClipFrames)};
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        args.push_back(clean);
        ASSERT_EQ(RunFfmpeg(args), 0) << c.name;
        // Damage is done to a copy, so the clean clip stays as the control, and both come from the
        // very same encoding.
        fs::copy_file(clean, damaged, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(testing::DamageMiddle(damaged));
        for (const std::string& path : {clean, damaged}) {
            SCOPED_TRACE(path);
            Movie* movie = nullptr;
            ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), 0);
            long counts[2] = {};
            // Two full passes over the same movie: the count is read after each, so a frame
            // counted again in the second pass would make the two differ.
            for (long& count : counts) {
                for (int i = 0; i < kClipFrames; ++i) {
                    // Damaged or not, every time has to give a picture; damage shows in the count,
                    // not as a null.
                    char** dib = MM_GetVideoFrameDib(movie, i * 40);
                    ASSERT_NE(dib, nullptr) << "frame " << i;
                    platform::mac::DisposeHandle(dib);
                }
                count = MM_DamagedFrameCount(movie);
            }
            // The second pass goes from 1960 ms back to 0, which cannot be reached by decoding
            // forward.
            EXPECT_GE(MM_SeekCount(movie), 1) << "the second pass decodes again";
            EXPECT_EQ(counts[1], counts[0]) << "a frame decoded again counts once";
            if (path == clean) {
                EXPECT_EQ(counts[0], 0);
            } else {
                EXPECT_GE(counts[0], 1);
                // The upper bound checks that damage at five places is not charged to most of the
                // clip's 50 frames.
                EXPECT_LE(counts[0], kClipFrames / 2);
            }
            RecordProperty(fs::path(path).filename().string(),
                           std::to_string(counts[0]) + " damaged frames");
            MM_DisposeMovie(&movie);
        }
    }
}

TEST_F(Clips, ArgbFramesAndRefusals) {
    const std::string path = MakeClip("argb.avi", {"-c:v", "mjpeg", "-q:v", "2"});
    Movie* movie = nullptr;
    ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), 0);
    // 400 ms at 40 ms a frame is frame 10, whose window starts at photo column 40.
    const std::unique_ptr<ArgbPicture> picture = MM_GetVideoFrameData(movie, 400);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, kWidth);
    EXPECT_EQ(picture->height, kHeight);
    // Pixel (10, 20) of frame 10: alpha 255, then red, green, blue near the photo's.
    const uint8_t* argb = &picture->pixels[(size_t(20) * kWidth + 10) * 4];
    // The same point in the photo is row 720 + 20 = 740 and column 40 + 10 = 50, with its bytes in
    // blue, green, red order.
    const uint8_t* bgr = &photo_.pixels[(size_t(kTop + 20) * photo_.width + 10 * kStep + 10) * 3];
    EXPECT_EQ(argb[0], 255);
    // The allowance of 24 levels leaves room for JPEG loss and colour conversion at a single
    // pixel.
    EXPECT_NEAR(argb[1], bgr[2], 24);
    EXPECT_NEAR(argb[2], bgr[1], 24);
    EXPECT_NEAR(argb[3], bgr[0], 24);
    uint8_t small[10];
    // Ten bytes cannot hold the description, so the call must refuse instead of filling part of
    // it.
    EXPECT_EQ(MM_GetMovieInfo(movie, kInfoVideoDescription, small, sizeof small),
              kMediaBadArgument);
    EXPECT_EQ(MM_GetMovieInfo(movie, MakeSelector("none"), small, sizeof small), kMediaBadArgument);
    EXPECT_EQ(MM_GetVideoFrameDib(movie, -5), nullptr);
    MM_DisposeMovie(&movie);
    // Disposing of a null pointer must do nothing, which lets cleanup code call it without a
    // check.
    MM_DisposeMovie(nullptr);

    EXPECT_EQ(MM_OpenMovieFromPath((folder_ + "/missing.avi").c_str(), &movie), kMediaNotFound);
    // The photo can be read but is not a movie, so the code differs from the one for a missing
    // file.
    EXPECT_EQ(MM_OpenMovieFromPath(kPhoto.c_str(), &movie), kMediaBadFile) << "a photo is no movie";
    const std::string text = folder_ + "/notes.mp4";
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a movie at all", f);
    std::fclose(f);
    EXPECT_EQ(MM_OpenMovieFromPath(text.c_str(), &movie), kMediaBadFile);
    // The pointer was null after the disposal above, and the failed opens must leave it so.
    EXPECT_EQ(movie, nullptr);
}

// The bytes of a handle.
std::vector<uint8_t> Bytes(char** h) {
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    // Two pointers choose the vector's range constructor, so the result is a copy that outlives
    // the handle.
    return {p, p + platform::mac::GetHandleSize(h)};
}

// Frames written into kept handles, here or on the reader's thread, are the fresh frames byte
// for byte: the rows' padding (322 pixels leave 2 bytes a row) zero whatever the handle held,
// a handle of another size resized, later times decoded forward and an earlier one sought.
TEST_F(Clips, KeptHandlesAndFramesAheadGiveTheFreshBytes) {
    const std::string path = folder_ + "/kept.mp4";
    ASSERT_EQ(RunFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=322x48:rate=25",
                         "-frames:v", "20", "-c:v", "libx264", "-threads", "1", "-pix_fmt",
                         "yuv420p", path}),
              0);
    // The list repeats a time, steps on by one frame, skips ahead up to frame 19 at 760 ms, and
    // then goes back twice.
    const std::vector<long> times = {0, 40, 40, 120, 400, 760, 200, 0};
    std::vector<std::vector<uint8_t>> fresh;
    Movie* movie = nullptr;
    ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), 0);
    for (const long ms : times) {
        char** dib = MM_GetVideoFrameDib(movie, ms);
        ASSERT_NE(dib, nullptr) << ms;
        fresh.push_back(Bytes(dib));
        platform::mac::DisposeHandle(dib);
    }
    // 322 pixels take 966 bytes, padded to 968 a row; 48 rows and the 40-byte header make 46504.
    ASSERT_EQ(fresh[0].size(), 40u + 968u * 48u);
    // Without movement, frames taken at wrong times would compare equal and the test would prove
    // nothing.
    EXPECT_NE(fresh[0], fresh[4]) << "the clip moves";

    // The handle starts empty, too small even for the header, exactly right, and too large, so it
    // has to grow, stay and shrink.
    for (const size_t startBytes : {size_t{0}, size_t{16}, fresh[0].size(), size_t{200000}}) {
        SCOPED_TRACE(startBytes);
        Movie* again = nullptr;
        ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &again), 0);
        char** kept = platform::mac::NewHandle(startBytes);
        // The filling makes stale bytes visible: padding that is not cleared would read 0xAB where
        // the fresh frame has 0.
        std::memset(*kept, 0xAB, startBytes);
        for (size_t i = 0; i < times.size(); ++i) {
            ASSERT_EQ(MM_FillVideoFrameDib(again, times[i], kept), kMediaOk);
            EXPECT_EQ(Bytes(kept), fresh[i]) << "time " << times[i];
        }
        platform::mac::DisposeHandle(kept);
        MM_DisposeMovie(&again);
    }

    Movie* ahead = nullptr;
    ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &ahead), 0);
    {
        // The inner block ends the reader, and with it its thread, before the movie it reads from
        // is disposed of.
        FramesAhead frames(ahead, times);
        for (size_t i = 0; i < times.size(); ++i) {
            int result = -1;
            char** dib = frames.Next(result);
            ASSERT_NE(dib, nullptr) << "time " << times[i];
            EXPECT_EQ(result, kMediaOk);
            EXPECT_EQ(Bytes(dib), fresh[i]) << "time " << times[i];
        }
        // Set to success beforehand, so the check below proves that Next really wrote the result.
        int result = kMediaOk;
        EXPECT_EQ(frames.Next(result), nullptr) << "after the last time";
        EXPECT_EQ(result, kMediaNoFrame);
    }
    MM_DisposeMovie(&ahead);
    MM_DisposeMovie(&movie);
}

// A time with no frame ends the reading there, and a reader given up early stops its thread.
TEST_F(Clips, FramesAheadStopAtAFrameThatCannotBeHad) {
    const std::string path = MakeClip("ahead.avi", {"-c:v", "mjpeg", "-q:v", "2"});
    Movie* movie = nullptr;
    ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), 0);
    {
        // The negative time cannot give a frame, while 80 after it could; that one must not be
        // delivered either.
        FramesAhead frames(movie, {0, 40, -5, 80});
        int result = -1;
        EXPECT_NE(frames.Next(result), nullptr);
        EXPECT_NE(frames.Next(result), nullptr);
        EXPECT_EQ(frames.Next(result), nullptr);
        EXPECT_EQ(result, kMediaNoFrame);
        result = kMediaOk;
        EXPECT_EQ(frames.Next(result), nullptr) << "nothing after the frame that failed";
        EXPECT_EQ(result, kMediaNoFrame);
    }
    {
        // Only one of six frames is taken, so the reader is destroyed with work left and must
        // still end its thread.
        FramesAhead unread(movie, {0, 40, 80, 120, 160, 200});
        int result = -1;
        EXPECT_NE(unread.Next(result), nullptr);
    }
    // Eight bytes are too few for a frame, so filling needs a resize, which the lock forbids.
    char** locked = platform::mac::NewHandle(8);
    platform::mac::HLock(locked);
    EXPECT_EQ(MM_FillVideoFrameDib(movie, 0, locked), kMediaNoMemory) << "a locked handle";
    platform::mac::HUnlock(locked);
    EXPECT_EQ(MM_FillVideoFrameDib(nullptr, 0, locked), kMediaBadArgument);
    EXPECT_EQ(MM_FillVideoFrameDib(movie, 0, nullptr), kMediaBadArgument);
    platform::mac::DisposeHandle(locked);
    MM_DisposeMovie(&movie);
}

// A file may state any time base and length: the duration comes back inside what the 32-bit
// info can say, and frames throughout are asked for without overflow.
TEST_F(Clips, TimesPastWhatAFileCanSayAreHeld) {
    struct Case {
        const char* name;
        uint32_t scale, rate, length;
        int32_t durationMs;
    };
    // In the first case a tick lasts 2147483647 seconds, so the true length is far out of range
    // and is held at the largest 32-bit value. In the second, 4294967295 ticks at 2147483647 per
    // second are just over 2 seconds, giving 2000 ms.
    const Case cases[] = {
        {"ticks of 68 years, 4 billion of them", 0x7fffffff, 1, 0xffffffff, 2147483647},
        {"ticks of half a nanosecond", 1, 0x7fffffff, 0xffffffff, 2000},
    };
    std::vector<char> seed;
    {
        std::FILE* in =
            std::fopen((std::string(QUILLORA_MEDIA_SEEDS) + "/mjpeg.avi").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            seed.insert(seed.end(), buffer, buffer + n);
        std::fclose(in);
    }
    const std::string_view strh = "strh";
    const auto header = std::search(seed.begin(), seed.end(), strh.begin(), strh.end());
    // Without the stream header tag the offsets below would point nowhere, so the test stops here.
    ASSERT_NE(header, seed.end());
    for (const Case& c : cases) {
        std::vector<char> bytes = seed;
        // The tag and the chunk size take 8 bytes, and the stream type, handler, flags, priority,
        // language and initial frames another 20. The offset is measured in the seed because
        // `header` points there, not into the copy.
        char* fields =
            bytes.data() + (header - seed.begin()) + 8 + 20;  // dwScale, dwRate, dwStart, dwLength
        const auto put = [](char* at, uint32_t v) {
            // AVI numbers are little-endian whatever the machine: 0x7fffffff is written as ff ff
            // ff 7f.
            for (int i = 0; i < 4; ++i) at[i] = char(v >> (8 * i));
        };
        put(fields, c.scale);
        put(fields + 4, c.rate);
        // Twelve bytes on from the scale, past the rate and the start, which keeps the seed's
        // value.
        put(fields + 12, c.length);
        const std::string path = folder_ + "/times.avi";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        Movie* movie = nullptr;
        ASSERT_EQ(MM_OpenMovieFromPath(path.c_str(), &movie), kMediaOk) << c.name;
        int32_t duration = -1;
        EXPECT_EQ(MM_GetMovieInfo(movie, kInfoDuration, &duration, sizeof duration), kMediaOk);
        EXPECT_EQ(duration, c.durationMs) << c.name;
        // The pictures are not checked, and a null is fine: the calls are there to run the time
        // arithmetic at the start, the middle and the very end.
        for (const long at : {0L, long(duration) / 2, long(duration)})
            MM_GetVideoFrameData(movie, at);
        MM_DisposeMovie(&movie);
    }
}

}  // namespace
}  // namespace platform::media
