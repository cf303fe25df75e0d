/*
 * Makes one wide picture out of a video. RunMosaic builds a Run, whose Execute opens the movie,
 * works out the sample times, lets the stitching engine pick frames and saves the picked ones as
 * BMP files in a temporary folder. The engine then orders and stitches those files, reading them
 * back through the callbacks ReadKeptFrame and FreeKeptFrame, and the result is cropped and
 * encoded. Errors travel up as nonzero codes, and a summary line is printed for success and
 * failure alike.
 */
#include "mosaic_command.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_callbacks.h"
#include "murella/murella.h"
#include "platform/mac/folders.h"
#include "platform/mac/movable_handle.h"
#include "platform/media/frames_ahead.h"
#include "platform/media/movie.h"
#include "progress_bar.h"
#include "qim/codecs/image_writer.h"

namespace {

namespace fs = std::filesystem;
namespace media = platform::media;

constexpr int kDarkByte = 100;
// Execute's code for a video that does not open; the summary line shows it as error=-43.
constexpr long kCannotOpen = -43;

void Usage(std::FILE* err) {
    std::fputs(
        "usage: murella-mosaic [--lens normal|wide] [--one-step] [--no-crop] VIDEO -o OUT.jpg\n",
        err);
}

// A borrowed view of a picture in memory: a 40-byte header, then rows of three bytes per pixel
// stored bottom row first. With height 3, Row(0) starts two steps after the header and Row(2)
// directly after it. It owns nothing, so the block behind it must stay in place while it is used.
struct Dib {
    const uint8_t* bytes;
    int32_t width, height;
    size_t step;
    const uint8_t* Row(int topDownY) const {
        return bytes + 40 + step * size_t(height - 1 - topDownY);
    }
};

// Width and height are copied from offsets 4 and 8 of the header. The height is taken as positive
// and the pixels as 24-bit, without a check.
Dib ReadDib(char** h) {
    Dib d{reinterpret_cast<const uint8_t*>(*h), 0, 0, 0};
    std::memcpy(&d.width, d.bytes + 4, 4);
    std::memcpy(&d.height, d.bytes + 8, 4);
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
    d.step = (size_t(d.width) * 3 + 3) & ~size_t{3};
    return d;
}

// Every pixel byte of every row 100 or less (the padding not counted).
bool IsDark(const Dib& d) {
    for (int y = 0; y < d.height; ++y) {
        const uint8_t* row = d.Row(y);
        for (size_t i = 0; i < size_t(d.width) * 3; ++i)
            if (row[i] > kDarkByte) return false;
    }
    return true;
}

// Writes a rectangle of a DIB (top-down coordinates) in the format of the file name, read where
// its bottom-up rows lie: the writer walks down through memory, with no upright copy first.
int WritePicture(const Dib& d, int left, int top, int width, int height, const std::string& path) {
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::FormatFromFileName(path);
    options.jpegQuality = 90;
    // The view starts at the top row wanted, which lies highest in memory, and the negative pitch
    // leads to the next row down. The pitch stays that of the full picture even when only part of
    // its width is written.
    const qim::codecs::ImageView view{d.Row(top) + size_t(left) * 3, width, height,
                                      -ptrdiff_t(d.step), 24};
    return qim::codecs::EncodeImageFile(path, view, options);
}

// A kept frame as a BMP file: the file header, then the DIB's own bytes, which are the
// encoder's layout already. A scratch copy of the run: written plainly, not flushed to disk.
bool WriteKeptFrame(char** dib, const std::string& path) {
    const uint64_t dibBytes = platform::mac::GetHandleSize(dib);
    const uint64_t fileBytes = 14 + dibBytes;
    // The header's size field has four bytes, so a larger file could not state its own length.
    if (fileBytes > 0xFFFFFFFFu) return false;
    // The file header's fields are little-endian, as a BMP file's are.
    uint8_t header[14] = {'B', 'M'};
    for (int i = 0; i < 4; ++i) {
        header[2 + i] = uint8_t(fileBytes >> (8 * i));
        // The pixels start 54 bytes in, after the 14-byte file header and the 40-byte picture
        // header. ReadKeptFrame accepts no other offset.
        header[10 + i] = uint8_t((14 + 40) >> (8 * i));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
              std::fwrite(*dib, 1, size_t(dibBytes), file) == dibBytes;
    // Buffered bytes may reach the file only at fclose, so a full disk can show up here first.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

// The engine reads the kept frames back, several times each: the bytes after the file header
// go straight into its block, with no decoding and no copy between.
long ReadKeptFrame(unsigned char (*path)[1024], DIBHandle* out, void*) {
    constexpr long kCannotRead = -4;
    if (!out) return kCannotRead;
    *out = nullptr;
    const char* name = reinterpret_cast<const char*>(*path);
    // The name is measured within its 1024-byte slot, so a slot without a terminator is not read
    // past its end.
    std::FILE* file = std::fopen(std::string(name, strnlen(name, 1024)).c_str(), "rb");
    if (!file) return kCannotRead;
    uint8_t header[14];
    uint32_t fileBytes = 0, pixelsAt = 0;
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header && header[0] == 'B' &&
              header[1] == 'M';
    if (ok) {
        for (int i = 0; i < 4; ++i) {
            fileBytes |= uint32_t(header[2 + i]) << (8 * i);
            pixelsAt |= uint32_t(header[10 + i]) << (8 * i);
        }
        // Accepts only the layout WriteKeptFrame makes, with at least one byte of pixels. The
        // sizes are checked before memory is asked for.
        ok = pixelsAt == sizeof header + 40 && fileBytes > pixelsAt;
    }
    // The block holds everything after the file header: a file of 1054 bytes gives a block of
    // 1040.
    const size_t dibBytes = ok ? fileBytes - sizeof header : 0;
    DIBHandle dib = ok ? StitchHost::MemAlloc(dibBytes) : nullptr;
    ok = dib && std::fread(*dib, 1, dibBytes, file) == dibBytes;
    std::fclose(file);
    // A short read gives the block back and leaves *out null, so the caller does not get a
    // half-filled frame.
    if (!ok) {
        StitchHost::MemFree(dib);
        return kCannotRead;
    }
    *out = dib;
    return 0;
}

// The counterpart of ReadKeptFrame: it frees the block with the same allocator and clears the
// caller's handle, so the handle does not keep pointing at freed memory.
void FreeKeptFrame(DIBHandle* frame, void*) {
    if (!frame) return;
    StitchHost::MemFree(*frame);
    *frame = nullptr;
}

// The name of the n-th kept frame: "Selectd.bmp", then "Selectd_1.bmp", "Selectd_2.bmp" ...
std::string KeptFrameName(size_t n) {
    return n == 0 ? "Selectd.bmp" : "Selectd_" + std::to_string(n) + ".bmp";
}

// Filled in step by step while Execute runs, so a run that fails halfway still reports the frames
// and direction known by then. The picture size is printed as 0x0 on an error. The clock starts
// when the object is made.
struct Summary {
    long width = 0, height = 0, kept = 0, sampled = 0, direction = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void Print(std::FILE* out, long error) const {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(out, "mosaic=%ldx%ld frames=%ld/%ld seconds=%.2f direction=%ld",
                     error ? 0 : width, error ? 0 : height, kept, sampled, seconds, direction);
        if (error) std::fprintf(out, " error=%ld", error);
        std::fputc('\n', out);
    }
};

// Owns everything one run needs to clean up: the engine, the movie and the temporary folder.
// Execute can therefore return from any step and leave the cleanup to the destructor. The request
// is held by reference and must outlive the object.
class Run {
public:
    // host_ receives the address of bar_, so bar_ must stay declared before it.
    Run(const MosaicRequest& request, std::FILE* err)
        : request_(request), err_(err), bar_(err), host_(&bar_) {}
    ~Run() {
        // The engine goes first, while host_ and bar_, which its callbacks use, still exist.
        VMReleaseStitch(engine_);
        media::MM_DisposeMovie(&movie_);
        std::error_code ignored;
        // folder_ is empty until Execute reaches that step, so an earlier failure deletes nothing.
        // The error code keeps the destructor from throwing.
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // Frames of the video the decoder found damaged so far.
    long DamagedFrames() const { return media::MM_DamagedFrameCount(movie_); }

    long Execute(Summary& summary) {
        if (media::MM_OpenMovieFromPath(request_.video.c_str(), &movie_) != 0) return kCannotOpen;
        int32_t duration = 0;
        uint8_t description[media::kVideoDescriptionBytes] = {};
        media::MM_GetMovieInfo(movie_, media::kInfoDuration, &duration, 4);
        media::MM_GetMovieInfo(movie_, media::kInfoVideoDescription, description,
                               sizeof description);
        float rate;
        // The rate sits inside a byte array, and memcpy reads it without relying on alignment.
        std::memcpy(&rate, description + media::kVideoDescriptionRateAt, 4);
        const Sampling sampling = SampleVideo(duration, rate, request_.oneStep);
        summary.sampled = sampling.count;

        VideoMosaicCallbacks callbacks{&host_,
                                       StitchHost::ShowProgress,
                                       ReadKeptFrame,
                                       FreeKeptFrame,
                                       StitchHost::MemAlloc,
                                       StitchHost::MemLock,
                                       StitchHost::MemUnlock,
                                       StitchHost::MemFree};
        engine_ = VMCreateStitch(request_.lens, &callbacks);
        if (!engine_) return StitchErrFailed;
        folder_ = platform::mac::TemporaryItemsFolder();
        if (folder_.empty()) return StitchErrFailed;
        folder_ += "/QUV_Tmp5";
        std::error_code made;
        fs::create_directories(folder_, made);
        if (made) return StitchErrFailed;

        std::fprintf(err_, "selecting frames from %ld samples\n", sampling.count);
        if (const long rc = SelectFrames(sampling)) return rc;
        summary.kept = long(paths_.size());
        summary.direction = direction_;
        // A mosaic needs at least two frames. The summary already holds the count, so the user can
        // see why the run stopped.
        if (paths_.size() < 2) return StitchErrInput;

        // The engine takes the file names as one table of 1024-byte slots. Zeroing each slot and
        // copying at most 1023 bytes guarantees a terminator, and the vector keeps the slots side
        // by side as the cast below needs.
        std::vector<std::array<char, 1024>> slots(paths_.size());
        for (size_t i = 0; i < paths_.size(); ++i) {
            slots[i].fill(0);
            std::strncpy(slots[i].data(), paths_[i].c_str(), 1023);
        }
        auto* table = reinterpret_cast<char(*)[1024]>(slots.data());
        // Starts as the direction found during selection and is passed by address to both engine
        // calls. The summary takes its value again after each, so it shows the latest one.
        long order = direction_;
        if (const long rc = VMAutoOrder(engine_, long(slots.size()), table, &order)) return rc;
        summary.direction = order;
        std::fprintf(err_, "stitching %zu frames\n", slots.size());
        DIBHandle result = nullptr;
        tagRECT crop{};
        if (const long rc =
                VMAutoStitch(engine_, 0, &order, long(slots.size()), table, &result, &crop))
            return rc;
        summary.direction = order;
        const Dib mosaic = ReadDib(result);
        // The crop rectangle counts rows from the bottom of the picture.
        int left = 0, top = 0, width = mosaic.width, height = mosaic.height;
        // An empty crop rectangle leaves the whole picture. Otherwise its bottom edge, counted
        // from below, becomes the top: with height 1000, top 30 and bottom 950, writing starts at
        // row 50 and covers 920 rows.
        if (request_.crop && crop.right > crop.left && crop.bottom > crop.top) {
            left = crop.left;
            top = mosaic.height - crop.bottom;
            width = crop.right - crop.left;
            height = crop.bottom - crop.top;
        }
        if (WritePicture(mosaic, left, top, width, height, request_.output) != 0)
            return StitchErrFailed;
        summary.width = width;
        summary.height = height;
        return 0;
    }

private:
    // Offers every sample to the engine's selection and keeps the frames it selects. The
    // samples are decoded ahead, on their own thread, while the engine looks at the one before.
    long SelectFrames(const Sampling& sampling) {
        // Each time is worked out from its index and then cut to whole milliseconds, so rounding
        // does not add up: a step of 66.67 gives 0, 66, 133.
        std::vector<long> times(size_t(sampling.count));
        for (long i = 0; i < sampling.count; ++i)
            times[size_t(i)] = long(double(i) * sampling.stepMs);
        media::FramesAhead frames(movie_, std::move(times));
        long kept = 0;
        for (long i = 0; i < sampling.count; ++i) {
            bar_.Show(i * 100 / std::max(sampling.count, 1L));
            int got = media::kMediaOk;
            char** frame = frames.Next(got);
            // A missing frame ends the selection with the code Next left in got.
            if (!frame) return got;
            const Dib dib = ReadDib(frame);
            long rc = 0;
            // In one-step mode a dark frame is not shown to the engine at all; otherwise every
            // sample is.
            if (!(request_.oneStep && IsDark(dib))) {
                unsigned long keep = 0;
                // The engine has a separate call for the final sample: of five samples, 0 to 3 go
                // to VMSelectFrames and 4 to VMSelectLastFrame. Both share kept and direction_,
                // which carry over from sample to sample.
                const auto select = i + 1 == sampling.count ? VMSelectLastFrame : VMSelectFrames;
                rc = select(engine_, frame, 0, &kept, &keep, &direction_);
                if (rc == 0 && keep) {
                    // Numbering by the frames kept so far, not by sample, leaves no gaps in the
                    // names.
                    const std::string path = folder_ + "/" + KeptFrameName(paths_.size());
                    if (!WriteKeptFrame(frame, path)) rc = StitchErrFailed;
                    paths_.push_back(path);
                }
            }
            if (rc != 0) return rc;
        }
        bar_.Show(100);
        return 0;
    }

    // The order of these members matters, since they are built from top to bottom and host_ is
    // built from bar_.
    const MosaicRequest& request_;
    std::FILE* err_;
    ProgressBar bar_;
    StitchHost host_;
    StitchHandle engine_ = nullptr;
    media::Movie* movie_ = nullptr;
    std::string folder_;
    std::vector<std::string> paths_;
    tagVideoDirection direction_ = VIDEO_DIRECTION_NONE;
};

}  // namespace

// Turns length and rate into a number of samples and the time between them. A video of 9999 ms at
// 30 frames per second gives 10000 * 30 / 1000 = 300 samples, 33.3 ms apart. One-step mode takes
// every second frame, here 150 samples 66.7 ms apart, but only above 10 frames per second. A rate
// of zero or less, or a negative length, returns the default Sampling.
Sampling SampleVideo(long durationMs, float frameRate, bool oneStep) {
    Sampling s;
    if (frameRate <= 0 || durationMs < 0) return s;
    s.count = long((double(durationMs) + 1) * double(frameRate) / 1000.0);
    s.stepMs = 1000.0 / double(frameRate);
    if (oneStep && frameRate > 10.0f) {
        s.stepMs = 2000.0 / double(frameRate);
        s.count /= 2;
    }
    return s;
}

// Expects the arguments without the program name. Fields are set as words are read, so after false
// the request may be partly filled.
bool ParseMosaicArguments(int argc, char** argv, MosaicRequest& request, std::FILE* err) {
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lens" && i + 1 < argc) {
            const std::string lens = argv[++i];
            if (lens != "normal" && lens != "wide") {
                std::fprintf(err, "murella-mosaic: unknown lens \"%s\"\n", lens.c_str());
                return false;
            }
            request.lens = lens == "wide" ? 1 : 0;
        } else if (a == "--one-step") {
            request.oneStep = true;
        } else if (a == "--no-crop") {
            request.crop = false;
        } else if (a == "-o" && i + 1 < argc) {
            // The next word is taken as it stands, even if it starts with a dash. An -o at the
            // very end has no word to take and leads to the usage text.
            request.output = argv[++i];
        } else if (!a.empty() && a[0] != '-' && request.video.empty()) {
            // Only the first plain word is the video; a second one falls to the usage branch.
            request.video = a;
        } else {
            Usage(err);
            return false;
        }
    }
    if (request.video.empty() || request.output.empty()) {
        Usage(err);
        return false;
    }
    // Checked before any work, so an output name that cannot be written does not cost a whole run.
    if (!qim::codecs::IsWritableFormat(qim::codecs::FormatFromFileName(request.output))) {
        std::fprintf(err, "murella-mosaic: no picture format for \"%s\" (it writes %s)\n",
                     request.output.c_str(), qim::codecs::WritableExtensions().c_str());
        return false;
    }
    return true;
}

int RunMosaic(const MosaicRequest& request, std::FILE* out, std::FILE* err) {
    Summary summary;
    long error;
    {
        // The inner scope destroys the run before the summary is printed, so the time shown
        // includes the cleanup. The damaged-frame count has to be asked for inside it, while the
        // movie is still open.
        Run run(request, err);
        error = run.Execute(summary);
        // A mosaic made of damaged frames is still a mosaic, but the user must know of them.
        if (const long damaged = run.DamagedFrames())
            std::fprintf(err, "murella-mosaic: warning: %ld damaged frames in %s\n", damaged,
                         request.video.c_str());
    }
    summary.Print(out, error);
    return error == 0 ? 0 : 1;
}
