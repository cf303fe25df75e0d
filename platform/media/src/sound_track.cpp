/*
 * Turns any span of a movie's sound into samples at one fixed rate and layout. Render maps
 * milliseconds to frame numbers, seeks if the span lies before the buffer or far past it, then has
 * FillTo call DecodeBlock until the buffer covers the span. The buffer is a sliding window:
 * bufferStart_ is the frame number of its first sample pair and has to move together with its
 * contents.
 */
#include "sound_track.h"

#include <algorithm>

#include "platform/media/sound_sink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform::media {

namespace {
// A wanted frame this far behind or ahead of the buffer is reached by seeking.
constexpr int64_t kSeekFrames = kSoundRate * 4;
}  // namespace

struct SoundTrack::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;

    // The FFmpeg free functions accept null members, so Open can return early with a half-built
    // decoder.
    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

std::unique_ptr<SoundTrack> SoundTrack::Open(const char* utf8Path) {
    auto d = std::make_unique<Decoder>();
    if (avformat_open_input(&d->format, utf8Path, nullptr, nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(d->format, nullptr) < 0) return nullptr;
    const AVCodec* codec = nullptr;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d->stream < 0 || !codec) return nullptr;
    d->codec = avcodec_alloc_context3(codec);
    if (!d->codec ||
        avcodec_parameters_to_context(d->codec, d->format->streams[d->stream]->codecpar) < 0 ||
        avcodec_open2(d->codec, codec, nullptr) < 0)
        return nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&d->resampler, &stereo, AV_SAMPLE_FMT_S16, kSoundRate,
                            &d->codec->ch_layout, d->codec->sample_fmt, d->codec->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(d->resampler) < 0)
        return nullptr;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->packet || !d->frame) return nullptr;
    return std::unique_ptr<SoundTrack>(new SoundTrack(std::move(d)));
}

SoundTrack::SoundTrack(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}
SoundTrack::~SoundTrack() = default;

bool SoundTrack::DecodeBlock(int64_t* startFrame) {
    Decoder& d = *decoder_;
    for (;;) {
        // Decoded frames are taken first and packets fed only on EAGAIN, since one packet may
        // yield several frames or none.
        const int got = avcodec_receive_frame(d.codec, d.frame);
        if (got == 0) {
            if (startFrame) {
                const int64_t pts = d.frame->best_effort_timestamp == AV_NOPTS_VALUE
                                        ? 0
                                        : d.frame->best_effort_timestamp;
                *startFrame = av_rescale_q(pts, d.format->streams[d.stream]->time_base,
                                           AVRational{1, kSoundRate});
            }
            // This is an upper bound that includes samples the resampler holds back, so the buffer
            // grows by it first and is cut to the real count after the conversion.
            const int room = swr_get_out_samples(d.resampler, d.frame->nb_samples);
            if (room <= 0) return true;
            const size_t at = buffer_.size();
            buffer_.resize(at + size_t(room) * kSoundChannels);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buffer_.data() + at)};
            const int made = swr_convert(d.resampler, out, room,
                                         const_cast<const uint8_t**>(d.frame->extended_data),
                                         d.frame->nb_samples);
            buffer_.resize(at + size_t(std::max(made, 0)) * kSoundChannels);
            return true;
        }
        // Both the drained end and a decoding error finish the track here.
        if (got != AVERROR(EAGAIN)) return false;
        // The decoder wants input: the next packet of the sound stream, or the end.
        int read;
        while ((read = av_read_frame(d.format, d.packet)) == 0 &&
               d.packet->stream_index != d.stream)
            av_packet_unref(d.packet);
        if (read < 0) {
            // A null packet starts draining: the frames still inside the decoder come out before
            // it reports the end.
            avcodec_send_packet(d.codec, nullptr);
        } else {
            avcodec_send_packet(d.codec, d.packet);
            av_packet_unref(d.packet);
        }
    }
}

void SoundTrack::FillTo(int64_t frame) {
    // A block may add no samples at all, so the length is checked again each time round.
    while (!ended_ && bufferStart_ + int64_t(buffer_.size() / kSoundChannels) < frame)
        if (!DecodeBlock(nullptr)) ended_ = true;
}

void SoundTrack::SeekTo(int64_t frame) {
    Decoder& d = *decoder_;
    const int64_t target =
        av_rescale_q(frame, AVRational{1, kSoundRate}, d.format->streams[d.stream]->time_base);
    av_seek_frame(d.format, d.stream, target, AVSEEK_FLAG_BACKWARD);
    // The decoder and the resampler both hold sound from the old place, which would otherwise be
    // mixed in after the jump.
    avcodec_flush_buffers(d.codec);
    swr_init(d.resampler);
    buffer_.clear();
    // The seek lands at or before the wanted frame; the first decoded block says where.
    bufferStart_ = frame;
    // If nothing can be decoded, bufferStart_ keeps the wanted frame set above and the buffer
    // stays empty, which Render turns into silence.
    ended_ = !DecodeBlock(&bufferStart_);
}

void SoundTrack::Render(long fromMs, long toMs, unsigned long volume, std::vector<int16_t>& out) {
    if (toMs <= fromMs) return;
    // Both ends round down the same way, so adjoining spans meet exactly: at 44,100 Hz, 16 to 33
    // ms is frames 705 to 1455, and the next span starts at 1455.
    const int64_t first = int64_t(fromMs) * kSoundRate / 1000,
                  last = int64_t(toMs) * kSoundRate / 1000;
    const int64_t bufferEnd = bufferStart_ + int64_t(buffer_.size() / kSoundChannels);
    // Going back always needs a seek; a gap of up to four seconds ahead is simply decoded through.
    if (first < bufferStart_ || first > bufferEnd + kSeekFrames) SeekTo(first);
    FillTo(last);
    const size_t at = out.size();
    // The span is zeroed first, so whatever the loop below cannot fill remains silence.
    out.resize(at + size_t(last - first) * kSoundChannels, 0);
    for (int64_t f = std::max(first, bufferStart_); f < last; ++f) {
        const size_t source = size_t(f - bufferStart_) * kSoundChannels;
        if (source + 1 >= buffer_.size()) break;
        for (int c = 0; c < kSoundChannels; ++c)
            out[at + size_t(f - first) * kSoundChannels + size_t(c)] =
                int16_t(int32_t(buffer_[source + size_t(c)]) * int32_t(volume) / 100);
    }
    // Frames before the one asked for are not needed again unless the player seeks back.
    const int64_t drop =
        std::min<int64_t>(first - bufferStart_, int64_t(buffer_.size() / kSoundChannels));
    // Erasing shifts the whole rest of the buffer, so it waits until over a second is stale. With
    // bufferStart_ at 0 and a span from 1010 ms, 44541 frames go and bufferStart_ becomes 44541.
    if (drop > kSoundRate) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(drop) * kSoundChannels);
        bufferStart_ += drop;
    }
}

}  // namespace platform::media
