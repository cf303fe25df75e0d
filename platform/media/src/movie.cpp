#include "platform/media/movie.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <cmath>
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "decoded_frames.h"
#include "platform/mac/movable_handle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {

// A wanted time this far beyond the frame at hand is reached by seeking, not decoding.
constexpr long kFarAheadMs = 4000;
constexpr uint32_t kDibHeaderBytes = 40;
// The scaler converts rows in blocks of up to this many pixels, writing whole blocks.
constexpr int kScalerBlockPixels = 16;

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A file's time stamps and time base are its own to choose: a time past what the 32-bit
// duration can say is held at its bounds rather than overflowing the conversion.
long WholeMs(double ms) {
    constexpr double kMost = 2147483647.0;
    if (!(ms == ms)) return 0;
    return long(std::floor(std::clamp(ms, -kMost, kMost) + 0.5));
}

}  // namespace

struct Movie {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    int64_t startPts = 0;
    double msPerTick = 0;
    long durationMs = 0;
    float frameRate = 0;
    // Every frame is given at the size of the first: a stream whose frames change size
    // (MJPEG may) is scaled, so callers see one size.
    int width = 0, height = 0;
    // The frame at hand and the one decoded after it (null when the stream ended).
    FramePtr current, next;
    FramePtr converted;  // the last conversion's buffer, reused
    long currentMs = -1, nextMs = -1;
    bool drained = false;  // the decoder gave its last frame
    long seeks = 0;
    // Times (stream ticks) of the frames the decoder found damaged: a set, so that a frame
    // decoded again after a seek counts once.
    std::set<int64_t> damaged;
    int64_t lastPacketTime = AV_NOPTS_VALUE;

    ~Movie() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    long TimeOf(const AVFrame* f) const {
        int64_t pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = f->pts;
        if (pts == AV_NOPTS_VALUE) return currentMs + 1;
        return WholeMs((double(pts) - double(startPts)) * msPerTick);
    }

    // The next decoded frame, or null at the end of the stream or on an error. A packet that
    // does not decode is passed over and counted as a damaged frame, as is a frame the decoder
    // gives with parts of it guessed.
    FramePtr Decode() {
        FramePtr frame(av_frame_alloc());
        if (!frame) return nullptr;
        while (!drained) {
            const int got = avcodec_receive_frame(codec, frame.get());
            if (got == 0) {
                if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))
                    damaged.insert(frame->best_effort_timestamp != AV_NOPTS_VALUE
                                       ? frame->best_effort_timestamp
                                       : frame->pts);
                return frame;
            }
            if (got == AVERROR_EOF) {
                drained = true;
                break;
            }
            if (got == AVERROR_INVALIDDATA) {
                damaged.insert(lastPacketTime);
                continue;
            }
            if (got != AVERROR(EAGAIN)) return nullptr;
            // The decoder wants input: the next packet of the video stream, or the end.
            int read;
            while ((read = av_read_frame(format, packet)) == 0 && packet->stream_index != stream)
                av_packet_unref(packet);
            if (read < 0) {
                avcodec_send_packet(codec, nullptr);
            } else {
                lastPacketTime = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                const int sent = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                if (sent == AVERROR(ENOMEM)) return nullptr;
                if (sent < 0) damaged.insert(lastPacketTime);
            }
        }
        return nullptr;
    }

    void Advance() {
        current = std::move(next);
        currentMs = nextMs;
        next = Decode();
        nextMs = next ? TimeOf(next.get()) : -1;
    }

    // The stream time of `ms`, held inside what a time stamp can say.
    int64_t SeekTicks(long ms) const {
        constexpr double kMost = 9.0e18;
        const double ticks = msPerTick > 0 ? double(ms) / msPerTick : 0.0;
        return int64_t(std::clamp(double(startPts) + ticks, -kMost, kMost));
    }

    // Positions the decoder at a key frame shown at `ms` or earlier: demuxers without an
    // index (MPEG program streams) may land after it or on a frame that needs earlier ones,
    // so frames before the first key frame are dropped and the seek goes further back.
    void SeekTo(long ms) {
        ++seeks;
        for (long back = 0;; back = back ? 2 * back : 1000) {
            const long target = std::max(ms - back, 0L);
            // The start of the file is found by its first byte where the container allows.
            const bool fromStart = target == 0 && !(format->iformat->flags & AVFMT_NO_BYTE_SEEK);
            if (!fromStart || av_seek_frame(format, stream, 0, AVSEEK_FLAG_BYTE) < 0)
                av_seek_frame(format, stream, SeekTicks(target), AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(codec);
            drained = false;
            current.reset();
            currentMs = -1;
            FramePtr f;
            while ((f = Decode()) && !f->key_frame) {
            }
            const long shown = f ? TimeOf(f.get()) : -1;
            if ((f && shown <= ms) || target == 0) {
                next = std::move(f);
                nextMs = shown;
                return;
            }
        }
    }

    // The frame shown at `ms`, or null.
    const AVFrame* FrameAt(long ms) {
        if (ms < 0) return nullptr;
        const bool behind = current ? ms < currentMs : (next ? ms < nextMs && seeks > 0 : false);
        const bool farAhead = current && ms > currentMs + kFarAheadMs && (!next || ms >= nextMs);
        if (behind || farAhead || (!current && !next && !drained)) SeekTo(ms);
        while (next && nextMs <= ms) Advance();
        if (!current && next) Advance();  // a time before the first frame shows the first
        return current.get();
    }

    // The frame at hand in `to` at the movie's size, in a frame buffer FFmpeg lays out: the
    // scaler writes whole blocks of pixels past the end of a row, which such a buffer's row
    // step and padding allow for and an exactly sized picture does not. The buffer is kept
    // from call to call (valid until the next), so a run of frames allocates it once.
    const AVFrame* Convert(const AVFrame* f, AVPixelFormat to) {
        scaler = sws_getCachedContext(scaler, f->width, f->height, AVPixelFormat(f->format), width,
                                      height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return nullptr;
        if (!converted || converted->format != to) {
            converted.reset(av_frame_alloc());
            if (!converted) return nullptr;
            converted->format = to;
            converted->width = width;
            converted->height = height;
            if (av_frame_get_buffer(converted.get(), 0) < 0) {
                converted.reset();
                return nullptr;
            }
        }
        if (sws_scale(scaler, f->data, f->linesize, 0, f->height, converted->data,
                      converted->linesize) != height)
            return nullptr;
        return converted.get();
    }

    size_t DibBytes() const { return kDibHeaderBytes + DibStep() * size_t(height); }
    size_t DibStep() const { return (size_t(width) * 3 + 3) & ~size_t{3}; }

    // A decoded frame as a DIB into `p` (DibBytes() long): every byte written once, the rows'
    // padding zero. False when the frame cannot be converted.
    bool WriteDib(const AVFrame* decoded, uint8_t* p) {
        const size_t rowBytes = size_t(width) * 3, step = DibStep();
        const auto put32 = [p](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i));
        };
        std::memset(p, 0, kDibHeaderBytes);
        put32(0, kDibHeaderBytes);
        put32(4, uint32_t(width));
        put32(8, uint32_t(height));
        p[12] = 1;   // planes
        p[14] = 24;  // bits per pixel
        put32(20, uint32_t(step * size_t(height)));
        uint8_t* bottomRow = p + kDibHeaderBytes;
        uint8_t* topRow = bottomRow + step * size_t(height - 1);
        // Rows of whole blocks of the scaler's pixels have no padding and leave no room to
        // overrun: the scaler writes them in place, the picture's first row as the DIB's last.
        if (width % kScalerBlockPixels == 0) {
            scaler = sws_getCachedContext(
                scaler, decoded->width, decoded->height, AVPixelFormat(decoded->format), width,
                height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* const rows[4] = {topRow};
            const int steps[4] = {-int(step)};
            return scaler && sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height,
                                       rows, steps) == height;
        }
        const AVFrame* bgr = Convert(decoded, AV_PIX_FMT_BGR24);
        if (!bgr) return false;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = topRow - step * size_t(y);
            std::memcpy(row, bgr->data[0] + ptrdiff_t(y) * bgr->linesize[0], rowBytes);
            std::memset(row + rowBytes, 0, step - rowBytes);
        }
        return true;
    }
};

int MM_OpenMovieFromPath(const char* utf8Path, Movie** out) {
    if (!utf8Path || !out) return kMediaBadArgument;
    *out = nullptr;
    struct stat st;
    if (stat(utf8Path, &st) != 0) return kMediaNotFound;
    // FFmpeg's own notes (such as a pixel range it converts) would land on the host's stderr.
    av_log_set_level(AV_LOG_ERROR);
    auto movie = std::make_unique<Movie>();
    if (avformat_open_input(&movie->format, utf8Path, nullptr, nullptr) < 0) return kMediaBadFile;
    // A still picture read as a one-frame video is not a movie.
    const std::string_view demuxer = movie->format->iformat->name;
    if (demuxer.find("image2") != std::string_view::npos ||
        demuxer.find("_pipe") != std::string_view::npos)
        return kMediaBadFile;
    if (avformat_find_stream_info(movie->format, nullptr) < 0) return kMediaBadFile;
    const AVCodec* decoder = nullptr;
    movie->stream = av_find_best_stream(movie->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (movie->stream < 0 || !decoder) return kMediaBadFile;
    AVStream* stream = movie->format->streams[movie->stream];
    movie->codec = avcodec_alloc_context3(decoder);
    movie->packet = av_packet_alloc();
    if (!movie->codec || !movie->packet) return kMediaNoMemory;
    if (avcodec_parameters_to_context(movie->codec, stream->codecpar) < 0) return kMediaBadFile;
    // A decoder of pictures coded alone (MJPEG) shows a damaged one as best it can, without a sign;
    // told to refuse it instead, it loses only that frame, which is then counted as damaged.
    const AVCodecDescriptor* kind = avcodec_descriptor_get(decoder->id);
    if (kind && (kind->props & AV_CODEC_PROP_INTRA_ONLY))
        movie->codec->err_recognition |= AV_EF_EXPLODE;
    // The decoder's own threads on the slices of a frame, one a processor where the codec
    // codes its frames in slices. Not frames in flight: they cost more CPU time than they
    // save on a busy machine, and a frame's decoding error would come back frames later,
    // against the wrong frame.
    movie->codec->thread_count = 0;
    movie->codec->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(movie->codec, decoder, nullptr) < 0) return kMediaBadFile;
    movie->msPerTick = 1000.0 * av_q2d(stream->time_base);
    movie->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational rate =
        stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
    movie->frameRate = rate.num && rate.den ? float(av_q2d(rate)) : 0.0f;
    if (stream->duration != AV_NOPTS_VALUE) {
        movie->durationMs = WholeMs(double(stream->duration) * movie->msPerTick);
    } else if (movie->format->duration != AV_NOPTS_VALUE) {
        movie->durationMs = long(movie->format->duration / (AV_TIME_BASE / 1000));
    }
    movie->next = movie->Decode();
    movie->nextMs = movie->next ? movie->TimeOf(movie->next.get()) : -1;
    if (!movie->next) return kMediaBadFile;
    movie->width = movie->next->width;
    movie->height = movie->next->height;
    *out = movie.release();
    return kMediaOk;
}

void MM_DisposeMovie(Movie** movie) {
    if (!movie) return;
    delete *movie;
    *movie = nullptr;
}

int MM_GetMovieInfo(Movie* movie, uint32_t selector, void* buffer, size_t size) {
    if (!movie || !buffer) return kMediaBadArgument;
    if (selector == kInfoDuration && size >= 4) {
        const int32_t ms = int32_t(movie->durationMs);
        std::memcpy(buffer, &ms, 4);
        return kMediaOk;
    }
    if (selector == kInfoVideoDescription && size >= kVideoDescriptionBytes) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        std::memset(bytes, 0, kVideoDescriptionBytes);
        const int32_t w = movie->width, h = movie->height;
        std::memcpy(bytes + kVideoDescriptionWidthAt, &w, 4);
        std::memcpy(bytes + kVideoDescriptionHeightAt, &h, 4);
        std::memcpy(bytes + kVideoDescriptionRateAt, &movie->frameRate, 4);
        return kMediaOk;
    }
    return kMediaBadArgument;
}

std::unique_ptr<ArgbPicture> MM_GetVideoFrameData(Movie* movie, long timeMs) {
    if (!movie) return nullptr;
    const AVFrame* f = movie->FrameAt(timeMs);
    if (!f) return nullptr;
    const AVFrame* argb = movie->Convert(f, AV_PIX_FMT_ARGB);
    if (!argb) return nullptr;
    auto picture = std::make_unique<ArgbPicture>();
    picture->width = movie->width;
    picture->height = movie->height;
    const size_t rowBytes = size_t(movie->width) * 4;
    picture->pixels.resize(rowBytes * size_t(movie->height));
    for (int y = 0; y < movie->height; ++y)
        std::memcpy(&picture->pixels[rowBytes * size_t(y)],
                    argb->data[0] + ptrdiff_t(y) * argb->linesize[0], rowBytes);
    return picture;
}

char** MM_GetVideoFrameDib(Movie* movie, long timeMs) {
    if (!movie) return nullptr;
    const AVFrame* f = movie->FrameAt(timeMs);
    if (!f) return nullptr;
    char** dib = platform::mac::NewHandle(movie->DibBytes());
    if (dib && !movie->WriteDib(f, reinterpret_cast<uint8_t*>(*dib)))
        platform::mac::DisposeHandle(std::exchange(dib, nullptr));
    return dib;
}

int MM_FillVideoFrameDib(Movie* movie, long timeMs, char** dib) {
    if (!movie || !dib) return kMediaBadArgument;
    const AVFrame* f = movie->FrameAt(timeMs);
    return f ? FillDibFromFrame(movie, f, dib) : kMediaNoFrame;
}

int TakeFrameAt(Movie* movie, long timeMs, AVFrame* into) {
    const AVFrame* f = movie->FrameAt(timeMs);
    if (!f) return kMediaNoFrame;
    av_frame_unref(into);
    return av_frame_ref(into, f) == 0 ? kMediaOk : kMediaNoMemory;
}

int FillDibFromFrame(Movie* movie, const AVFrame* frame, char** dib) {
    if (platform::mac::GetHandleSize(dib) != movie->DibBytes() &&
        !platform::mac::SetHandleSize(dib, movie->DibBytes()))
        return kMediaNoMemory;
    return movie->WriteDib(frame, reinterpret_cast<uint8_t*>(*dib)) ? kMediaOk : kMediaNoFrame;
}

long MM_SeekCount(const Movie* movie) {
    return movie ? movie->seeks : 0;
}

long MM_DamagedFrameCount(const Movie* movie) {
    return movie ? long(movie->damaged.size()) : 0;
}

}  // namespace platform::media
