// murella-mosaic: sampling, arguments, and whole videos made at test time by the ffmpeg
// program from a real photo, each mosaic found again in the photo where it was cut.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "damage_file.h"
#include "mosaic_command.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

// POSIX leaves this declaration to the program; RunFfmpeg hands it to posix_spawn so that the
// child gets the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using qim::codecs::DecodedImage;

TEST(MosaicSampling, CountAndStep) {
    struct Case {
        long duration;
        float rate;
        bool oneStep;
        long count;
        double step;
    };
    const Case cases[] = {
        {10000, 25, false, 250, 40},
        {10000, 25, true, 125, 80},
        {9999, 25, false, 250, 40},
        {10000, 10, true, 100, 100},
        {6640, 29.97f, false, 199, 1000 / 29.97},
        {0, 25, false, 0, 40},
        {10000, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        const Sampling s = SampleVideo(c.duration, c.rate, c.oneStep);
        EXPECT_EQ(s.count, c.count) << c.duration << " ms at " << c.rate;
        EXPECT_NEAR(s.stepMs, c.step, 1e-3) << c.duration << " ms at " << c.rate;
    }
}

// The argument lists leave out the program name, as ParseMosaicArguments expects. The lens,
// oneStep and crop columns matter only in rows with ok set, since the loop leaves a refused row
// before it compares them.
TEST(MosaicArguments, Table) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        long lens;
        bool oneStep, crop;
    };
    const Case cases[] = {
        {{"clip.avi", "-o", "m.jpg"}, true, 0, false, true},
        {{"--lens", "wide", "--one-step", "--no-crop", "clip.avi", "-o", "m.png"},
         true,
         1,
         true,
         false},
        {{"-o", "m.tif", "--lens", "normal", "clip.mts"}, true, 0, false, true},
        {{"clip.avi"}, false, 0, false, true},
        {{"clip.avi", "-o", "m.xyz"}, false, 0, false, true},
        // The file name's last extension alone names the format.
        {{"clip.avi", "-o", "x.jpg.d/m.png"}, true, 0, false, true},
        {{"clip.avi", "-o", "m.jpg.gif"}, false, 0, false, true},
        {{"clip.avi", "-o", "m.jpg.d/m"}, false, 0, false, true},
        {{"--lens", "fish", "clip.avi", "-o", "m.jpg"}, false, 0, false, true},
        {{"a.avi", "b.avi", "-o", "m.jpg"}, false, 0, false, true},
        {{"--fast", "a.avi", "-o", "m.jpg"}, false, 0, false, true},
    };
    // Takes the messages for refused arguments, which would otherwise mix with the test's own
    // output.
    std::FILE* sink = std::tmpfile();
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers borrow the strings of c.args, which outlive the call. No null pointer
        // follows the last one, so argc alone marks the end.
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        // A new request for each row, so that an option left out shows its default and not the
        // value from the row before.
        MosaicRequest r;
        EXPECT_EQ(ParseMosaicArguments(int(argv.size()), argv.data(), r, sink), c.ok) << c.args[0];
        if (!c.ok) continue;
        EXPECT_EQ(r.lens, c.lens);
        EXPECT_EQ(r.oneStep, c.oneStep);
        EXPECT_EQ(r.crop, c.crop);
    }
    std::fclose(sink);
}

// Runs ffmpeg to its end and returns its exit status, or -1 when it could not be started or waited
// for, or when a signal ended it. No shell is involved, so the quotes and commas of a filter
// expression reach ffmpeg unchanged.
int RunFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<char*> argv = {const_cast<char*>(QUILLORA_FFMPEG)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, QUILLORA_FFMPEG, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // WEXITSTATUS has a meaning only after WIFEXITED holds; a crash of ffmpeg therefore becomes -1
    // and not a chance status.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Green channel of a top-down B,G,R picture.
double Green(const DecodedImage& p, int x, int y) {
    // The index counts three bytes a pixel and no padding between rows, so the picture must be
    // 24-bit and tightly packed. The widening to size_t comes before the multiplication.
    return p.pixels[(size_t(y) * p.width + x) * 3 + 1];
}

// NCC of the mosaic against the photo region at (ox, oy), on every `stride`-th pixel.
double NccAt(const DecodedImage& mosaic, const DecodedImage& photo, int ox, int oy, int stride) {
    // One pass gathers the sums, the squares and the products, from which the covariance and both
    // variances follow without a second pass for the means.
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
    for (int y = 0; y < mosaic.height; y += stride) {
        const int py = oy + y;
        // Mosaic pixels that fall outside the photo are left out, so a place that overhangs the
        // edge is judged by its overlap alone; n counts the pairs really used.
        if (py < 0 || py >= photo.height) continue;
        for (int x = 0; x < mosaic.width; x += stride) {
            const int px = ox + x;
            if (px < 0 || px >= photo.width) continue;
            const double a = Green(mosaic, x, y), b = Green(photo, px, py);
            sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
        }
    }
    // A small overlap could match by chance. With fewer than 100 pairs the score is the lowest
    // there is, and Locate, which asks for a strictly better score than -1, never picks it.
    if (n < 100) return -1;
    // All three values are n times the true covariance and variances; the factor cancels in the
    // quotient.
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return cov / std::sqrt(va * vb);
}

struct Found {
    int x = 0, y = 0;
    double ncc = -1;
};

// The best place of the mosaic in the photo within a range of top-left corners: every
// fourth place on a coarse grid, then every place near the best.
Found Locate(const DecodedImage& mosaic, const DecodedImage& photo, int x0, int x1, int y0,
             int y1) {
    // The coarse pass looks at every fourth place and compares every fourth pixel each way, about
    // a sixteenth of the places at a sixteenth of the pixels. Both ends of the ranges are
    // included.
    Found best;
    for (int y = y0; y <= y1; y += 4)
        for (int x = x0; x <= x1; x += 4) {
            const double ncc = NccAt(mosaic, photo, x, y, 4);
            if (ncc > best.ncc) best = {x, y, ncc};
        }
    const Found coarse = best;
    // Scores at stride 4 and stride 2 come from different pixels and do not compare. Without this
    // reset a lucky coarse score could keep every finer place from winning.
    best.ncc = -1;
    // Nine by nine places around the coarse winner close the gaps of the grid. The centre is read
    // from the copy because best changes inside the loops. The result may lie up to 4 pixels
    // outside the range asked for.
    for (int y = coarse.y - 4; y <= coarse.y + 4; ++y)
        for (int x = coarse.x - 4; x <= coarse.x + 4; ++x) {
            const double ncc = NccAt(mosaic, photo, x, y, 2);
            if (ncc > best.ncc) best = {x, y, ncc};
        }
    return best;
}

// Holds the source pictures and one temporary folder for the whole suite, so that decoding happens
// once. The tests only read the pictures, and each writes its clips under file names of its own in
// the folder.
class WholeVideos : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X characters in place, so the template has to be
        // a string that can be changed.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "murella_mosaic_XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : "";
        ASSERT_FALSE(folder_.empty());
        const std::string photoPath =
            std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg";
        ASSERT_EQ(qim::codecs::DecodeImageFile(photoPath, photo_), 0);
        // Width and height change places for a quarter turn clockwise: pixel (x, y) comes from
        // column y, row height - 1 - x of the photo. The photo's left edge becomes the top row, so
        // a tilt down this picture travels the photo from left to right.
        turned_ = {photo_.height, photo_.width, 24, qim::codecs::PixelBytes(photo_.pixels.size())};
        for (int y = 0; y < turned_.height; ++y)
            for (int x = 0; x < turned_.width; ++x)
                std::copy_n(&photo_.pixels[(size_t(photo_.height - 1 - x) * photo_.width + y) * 3],
                            3, &turned_.pixels[(size_t(y) * turned_.width + x) * 3]);
        // A strip 480 rows high across a photo that no other case and no choice of the
        // selection rule has seen.
        const std::string heldOutPath =
            std::string(QUILLORA_TESTDATA_DIR) + "/panorama/village/image06.jpg";
        DecodedImage heldOut;
        ASSERT_EQ(qim::codecs::DecodeImageFile(heldOutPath, heldOut), 0);
        // The row copy below counts three bytes a pixel.
        ASSERT_EQ(heldOut.bitsPerPixel, 24);
        // Takes the middle 480 rows: a picture 1536 rows high would give 768 - 240 = 528 as the
        // first. The picture must have at least 480 rows, or the start would be negative.
        const int top = heldOut.height / 2 - 240;
        strip_ = {heldOut.width, 480, 24,
                  qim::codecs::PixelBytes(
                      heldOut.pixels.begin() + ptrdiff_t(top) * heldOut.width * 3,
                      heldOut.pixels.begin() + ptrdiff_t(top + 480) * heldOut.width * 3)};
        // Lossless copies that ffmpeg decodes quickly for every frame.
        Save(photo_, 0, 0, photo_.width, photo_.height, folder_ + "/photo.bmp");
        Save(turned_, 0, 0, turned_.width, turned_.height, folder_ + "/turned.bmp");
        Save(strip_, 0, 0, strip_.width, strip_.height, folder_ + "/strip.bmp");
    }
    static void TearDownTestSuite() {
        // With an error code the removal reports failure instead of throwing, so a leftover file
        // cannot fail the suite.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    static void Save(const DecodedImage& p, int x, int y, int w, int h, const std::string& path) {
        // The view points into the picture and steps by its full row length, so a part is written
        // without copying it first. The rectangle must lie inside the picture.
        qim::codecs::ImageView view{&p.pixels[(size_t(y) * p.width + x) * 3], w, h,
                                    ptrdiff_t(p.width) * 3, 24};
        qim::codecs::EncodeOptions bmp;
        bmp.format = qim::codecs::ImageFormat::kBmp;
        ASSERT_EQ(qim::codecs::EncodeImageFile(path, view, bmp), 0);
    }

    struct Result {
        int status = -1;
        std::string summary;
        DecodedImage mosaic;
    };

    // Makes a clip from a still picture and runs the mosaic on it. The filter moves a crop window
    // with the frame number n, so the camera path is known exactly. The checks in here are EXPECT
    // ones because ASSERT cannot be used in a function that returns a value.
    static Result Mosaic(const std::string& video, const std::string& filter, int frames,
                         const std::vector<std::string>& codec, const std::string& source,
                         bool oneStep = false) {
        Result r;
        const std::string clip = folder_ + "/" + video;
        // The options before -i belong to the input: the still repeats without end at 25 frames a
        // second, and -frames:v is what ends the clip.
        std::vector<std::string> args = {"-v",
                                         "error",
                                         "-y",
                                         "-loop",
                                         "1",
                                         "-framerate",
                                         "25",
                                         "-i",
                                         folder_ + "/" + source,
                                         "-vf",
                                         filter,
                                         "-frames:v",
                                         std::to_string(frames)};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(clip);
        EXPECT_EQ(RunFfmpeg(args), 0);
        MosaicRequest request;
        request.video = clip;
        // PNG is lossless, so the decoded picture has exactly the pixels the run wrote, which the
        // comparison between thread counts depends on.
        request.output = clip + ".png";
        request.oneStep = oneStep;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        r.status = RunMosaic(request, out, err);
        // RunMosaic leaves the position behind its last write; without the rewind fgets would find
        // nothing.
        std::rewind(out);
        char line[256] = {};
        if (std::fgets(line, sizeof line, out)) r.summary = line;
        std::fclose(out);
        std::fclose(err);
        // A failed run leaves r.mosaic empty, so callers check the status before they look at the
        // picture.
        if (r.status == 0) {
            EXPECT_EQ(qim::codecs::DecodeImageFile(request.output, r.mosaic), 0);
        }
        return r;
    }

    static const DecodedImage& Picture(const std::string& source) {
        // The names are those SetUpTestSuite saves under; any other name means the photo.
        return source == "turned.bmp" ? turned_ : source == "strip.bmp" ? strip_ : photo_;
    }

    static std::string folder_;
    static DecodedImage photo_, turned_, strip_;
};

std::string WholeVideos::folder_;
DecodedImage WholeVideos::photo_, WholeVideos::turned_, WholeVideos::strip_;

struct Summary {
    int width = 0, height = 0, kept = 0, sampled = 0, direction = -1;
};

// All six numbers must be read, in this order; the seconds are read only to get past them. Text
// after the direction is not looked at.
Summary Parse(const std::string& line) {
    Summary s;
    double seconds;
    EXPECT_EQ(std::sscanf(line.c_str(), "mosaic=%dx%d frames=%d/%d seconds=%lf direction=%d",
                          &s.width, &s.height, &s.kept, &s.sampled, &seconds, &s.direction),
              6)
        << line;
    return s;
}

TEST_F(WholeVideos, PanTiltReversalAndFadeIn) {
    struct Case {
        const char* name;
        const char* video;
        std::string filter;
        int frames;
        std::vector<std::string> codec;
        std::string source;
        bool oneStep;
        int direction;
        int minKept;
        Found place;        // where the mosaic's top-left lies in the picture
        int placeSlack;     // how far the search may look
        // A 0 here leaves that side unchecked.
        int width, height;  // the covered size
        double minShare;    // of the width the pan covers, when the pan runs to its end
    };
    const std::vector<std::string> mjpeg = {"-c:v", "mjpeg", "-q:v", "3"};
    const std::vector<std::string> mpeg4 = {"-c:v", "mpeg4", "-q:v", "3"};
    // The pan moves 8 pixels a frame and stops at 1328, reached at n = 166, so 167 frames cover
    // 1328 + 720 = 2048 columns. The tilt reaches 1688 at n = 211 and covers 1688 + 360 = 2048
    // rows. The reversal goes from 600 out to 1312 and back to 8 at its last frame. The held-out
    // pan divides by 199, the last n of 200 frames, and so ends exactly at the edge.
    const Case cases[] = {
        {"pan",
         "pan.avi",
         "crop=720:480:'min(n*8,1328)':720",
         167,
         mjpeg,
         "photo.bmp",
         false,
         1,
         4,
         {0, 720},
         12,
         2048,
         480,
         0.98},
        {"tilt",
         "tilt.mp4",
         "crop=640:360:250:'min(n*8,1688)'",
         212,
         mpeg4,
         "turned.bmp",
         false,
         4,
         4,
         {250, 0},
         12,
         640,
         0,
         0},
        {"reversal",
         "reversal.avi",
         "crop=720:480:'if(lt(n,90),600+n*8,max(1312-(n-90)*8,0))':720",
         254,
         mjpeg,
         "photo.bmp",
         false,
         1,
         4,
         {0, 720},
         640,
         0,
         480,
         0},
        {"fade-in",
         "fade.avi",
         "crop=720:480:'min(n*8,1328)':720,fade=in:0:20",
         167,
         mjpeg,
         "photo.bmp",
         true,
         1,
         3,
         {0, 720},
         200,
         0,
         480,
         0},
        // 8 s at 25 frames a second across the held-out strip, ending at its right edge.
        {"held-out pan",
         "strip.avi",
         "crop=720:480:'n*(iw-720)/199':0",
         200,
         mjpeg,
         "strip.bmp",
         false,
         1,
         4,
         {0, 0},
         12,
         0,
         480,
         0.98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Mosaic(c.video, c.filter, c.frames, c.codec, c.source, c.oneStep);
        // Stops the whole test, since the checks below need a decoded mosaic.
        ASSERT_EQ(r.status, 0) << r.summary;
        const Summary s = Parse(r.summary);
        EXPECT_EQ(s.direction, c.direction);
        // One-step takes every second frame: the 167 frames of the fade-in give 83 samples.
        EXPECT_EQ(s.sampled, c.oneStep ? c.frames / 2 : c.frames);
        EXPECT_GE(s.kept, c.minKept);
        EXPECT_EQ(s.width, r.mosaic.width);
        EXPECT_EQ(s.height, r.mosaic.height);
        const DecodedImage& picture = Picture(c.source);
        // Only the sideways range follows the case's slack; up and down the search always goes 12
        // pixels each way.
        const Found found = Locate(r.mosaic, picture, c.place.x - c.placeSlack,
                                   c.place.x + c.placeSlack, c.place.y - 12, c.place.y + 12);
        EXPECT_GE(found.ncc, 0.9);
        // The exact place is asked for only where it is known. In the fade-in the window moves 20
        // x 8 = 160 pixels while the picture is still brightening, so the left edge may lie
        // anywhere within the slack of 200.
        if (c.placeSlack <= 12) {
            EXPECT_LE(std::abs(found.x - c.place.x), 3);
            EXPECT_LE(std::abs(found.y - c.place.y), 3);
        }
        // Across the pan the mosaic spans what the frames covered (cropping takes a few pixels);
        // along it, up to the end of the pan.
        if (c.height) {
            EXPECT_NEAR(r.mosaic.height, c.height, c.height * 0.03);
        }
        if (c.width) {
            EXPECT_NEAR(r.mosaic.width, c.width, c.width * 0.03);
        }
        const double share = double(r.mosaic.width) / picture.width;
        // For the pan 0.98 of 2048 asks for at least 2008 columns. The tilt has 0 here because its
        // long side is the height.
        if (c.minShare > 0) {
            EXPECT_GE(share, c.minShare);
        }
        RecordProperty(c.name, r.summary + " ncc " + std::to_string(found.ncc) + " at " +
                                   std::to_string(found.x) + "," + std::to_string(found.y) +
                                   " width share " + std::to_string(share));
    }
}

// An MJPEG pan whose second frame is 8 pixels wider than the others, as a camera's stream
// may change size: the frame is taken at the video's size and the pan is still found.
TEST_F(WholeVideos, AFrameOfAnotherSize) {
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        // Two digits with a leading zero match the %02d pattern that ffmpeg reads the frames by.
        std::snprintf(name, sizeof name, "/sized%02d.jpg", i);
        // Each view starts 8 pixels further right in row 720 of the photo, which makes the pan;
        // only frame 1 is 328 wide.
        qim::codecs::ImageView view{
            &photo_.pixels[(size_t(720) * photo_.width + size_t(i) * 8) * 3], i == 1 ? 328 : 320,
            240, ptrdiff_t(photo_.width) * 3, 24};
        ASSERT_EQ(qim::codecs::EncodeImageFile(folder_ + name, view, qim::codecs::EncodeOptions{}),
                  0);
    }
    MosaicRequest request;
    request.video = folder_ + "/sized.avi";
    request.output = folder_ + "/sized.png";
    // Copying the stream packs the JPEG files as they are, so frame 1 keeps its own size inside
    // the clip. Encoding again would bring the frames to one size and leave nothing to test.
    ASSERT_EQ(RunFfmpeg({"-v", "error", "-y", "-framerate", "25", "-i", folder_ + "/sized%02d.jpg",
                         "-c:v", "copy", request.video}),
              0);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunMosaic(request, out, err);
    std::rewind(out);
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    std::fclose(err);
    ASSERT_EQ(status, 0) << line;
    const Summary s = Parse(line);
    EXPECT_EQ(s.sampled, kFrames);
    EXPECT_EQ(s.height, 238) << "the frames' height less the crop";
    // The window moves 29 x 8 = 232 pixels in all, a full width of 552; nine tenths of the way,
    // 208 in whole numbers, sets the bound at 528.
    EXPECT_GT(s.width, 320 + 29 * 8 * 9 / 10) << "most of the pan";
}

// An H.264 pan with bytes damaged in its middle still gives a mosaic and the usual summary
// line, and a warning naming how many frames were damaged; the clean pan gives none.
TEST_F(WholeVideos, DamagedFramesAreReported) {
    const std::string clean = folder_ + "/clean.mp4", damaged = folder_ + "/damaged.mp4";
    ASSERT_EQ(RunFfmpeg({"-v",
                         "error",
                         "-y",
                         "-loop",
                         "1",
                         "-framerate",
                         "25",
                         "-i",
                         folder_ + "/photo.bmp",
                         "-vf",
                         "crop=320:240:'n*8':720",
                         "-frames:v",
                         "60",
                         "-c:v",
                         "libx264",
                         "-threads",
                         "1",
                         "-pix_fmt",
                         "yuv420p",
                         clean}),
              0);
    // The damage goes into a copy, so both runs start from the same encoding and differ only in
    // the damaged bytes.
    fs::copy_file(clean, damaged, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(platform::media::testing::DamageMiddle(damaged));
    for (const std::string& video : {clean, damaged}) {
        SCOPED_TRACE(video);
        MosaicRequest request;
        request.video = video;
        request.output = video + ".png";
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = RunMosaic(request, out, err);
        std::rewind(out);
        std::rewind(err);
        char line[256] = {};
        EXPECT_NE(std::fgets(line, sizeof line, out), nullptr);
        std::string warning;
        // The progress lines share this stream; of the lines with the word in them the last is
        // kept.
        for (char text[512]; std::fgets(text, sizeof text, err);)
            if (std::string(text).find("warning") != std::string::npos) warning = text;
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(status, 0) << line;
        // Called for its own check that the line has the usual six numbers.
        Parse(line);
        if (video == clean) {
            EXPECT_EQ(warning, "");
        } else {
            long count = 0;
            char named[256] = {};
            // %255s stops at white space and leaves room for the final zero in the buffer, so the
            // comparison below needs a video path without spaces and no longer than 255
            // characters.
            ASSERT_EQ(
                std::sscanf(warning.c_str(), "murella-mosaic: warning: %ld damaged frames in %255s",
                            &count, named),
                2)
                << warning;
            EXPECT_GE(count, 1);
            EXPECT_EQ(named, video);
        }
    }
}

// The stitch of the kept frames runs on the engine's workers: the mosaic's bytes are the same
// whether one thread, three or every processor's share the work.
TEST_F(WholeVideos, SameMosaicAtAnyThreadCount) {
    // The clip is made again in each round; one encoder thread keeps the way the encoder splits
    // its work from changing the input between rounds.
    const std::vector<std::string> h264 = {"-c:v", "libx264",  "-threads",
                                           "1",    "-pix_fmt", "yuv420p"};
    // The null entry removes the variable, which stands for no limit.
    const char* const limits[] = {"1", "3", nullptr};
    std::vector<DecodedImage> mosaics;
    for (const char* limit : limits) {
        SCOPED_TRACE(limit ? limit : "every processor");
        if (limit) {
            ASSERT_EQ(::setenv("TESSARO_THREADS", limit, 1), 0);
        } else {
            ::unsetenv("TESSARO_THREADS");
        }
        Result r = Mosaic("threads.mp4", "crop=320:240:'n*12':700", 60, h264, "photo.bmp");
        ASSERT_EQ(r.status, 0) << r.summary;
        // With too few frames kept there would be little work to share, and equal results would
        // show little.
        EXPECT_GE(Parse(r.summary).kept, 3) << "a stitch of several frames";
        mosaics.push_back(std::move(r.mosaic));
    }
    ::unsetenv("TESSARO_THREADS");
    // The run with one thread is the reference for the others.
    for (size_t i = 1; i < mosaics.size(); ++i) {
        EXPECT_EQ(mosaics[i].width, mosaics[0].width) << i;
        EXPECT_EQ(mosaics[i].height, mosaics[0].height) << i;
        EXPECT_TRUE(mosaics[i].pixels == mosaics[0].pixels) << i;
    }
}

// A run that cannot open its video still writes a summary line, with zero sizes and counts and an
// error code, and returns 1.
TEST_F(WholeVideos, AMissingVideoFails) {
    MosaicRequest request;
    request.video = folder_ + "/none.avi";
    request.output = folder_ + "/none.jpg";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunMosaic(request, out, err), 1);
    std::rewind(out);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    // rfind with position 0 tests only the start of the line, so this is a prefix check.
    EXPECT_EQ(std::string(line).rfind("mosaic=0x0 frames=0/0 ", 0), 0u) << line;
    EXPECT_NE(std::string(line).find(" error=-43"), std::string::npos) << line;
    std::fclose(out);
    std::fclose(err);
    // The failed run must not leave an output file behind.
    EXPECT_FALSE(fs::exists(request.output));
}

}  // namespace
