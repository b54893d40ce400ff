#include "engine/pf/video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace pf {

namespace {

constexpr int kVideoIoBufferBytes = 64 * 1024;
// Packets read without a piece coming out: a stream of junk packets ends.
constexpr int kVideoMaxIdlePackets = 2000;
// Bytes FFmpeg may read for the header, and for one packet or seek: what
// its demuxers and parsers gather in memory (a table the header claims, a
// frame whose end never comes) stays within these, whatever the stream says.
constexpr int64_t kVideoMaxHeaderBytes = int64_t(16) << 20;
constexpr int64_t kVideoMaxStepBytes = int64_t(16) << 20;

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

void quietFfmpegLogs() {
    static std::once_flag once;
    // Damaged input is ours to report, not FFmpeg's to print.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

struct VideoDecoder::State {
    VideoSource* source = nullptr;
    std::atomic<bool> cancelled{false};
    // The first error of the source, kept while FFmpeg unwinds.
    std::unique_ptr<VideoError> sourceError;
    // Bytes read in all, and at the start of the current step with its budget.
    int64_t readBytes = 0;
    int64_t stepStart = 0;
    int64_t stepBudget = kVideoMaxHeaderBytes;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int outRate = 0, outChannels = 0;
    double dropBefore = -1;  // after a seek
    bool flushing = false;  // end of input: draining the decoders
    bool videoDrained = false, audioDrained = false;
    int nextDecoder = 0;  // which decoder to drain next

    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(sws);
        swr_free(&swr);
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Closed through the decoder or through the source's flag (its owner's).
    bool isCancelled() const { return cancelled.load() || source->isCancelled(); }

    [[noreturn]] void fail(const std::string& what, int code) {
        if (sourceError) throw VideoError(*sourceError);
        if (isCancelled()) throw VideoError(VideoError::CANCELLED, "The video was closed");
        throw VideoError(VideoError::FORMAT, what + (code ? ": " + ffmpegErrorText(code) : std::string()));
    }

    void beginStep(int64_t budget) {
        stepStart = readBytes;
        stepBudget = budget;
    }

    static int readPacket(void* opaque, uint8_t* buffer, int size) {
        State* s = static_cast<State*>(opaque);
        if (s->isCancelled() || s->sourceError) return AVERROR_EXIT;
        if (s->readBytes - s->stepStart >= s->stepBudget) {
            s->sourceError = std::make_unique<VideoError>(VideoError::FORMAT, "The video holds a piece too large to play");
            return AVERROR_EXIT;
        }
        try {
            const int n = s->source->read(buffer, size);
            if (n > 0) s->readBytes += n;
            return n > 0 ? n : AVERROR_EOF;
        } catch (const VideoError& e) {
            if (!s->sourceError) s->sourceError = std::make_unique<VideoError>(e);
            return AVERROR_EXIT;
        } catch (const std::exception& e) {
            if (!s->sourceError) s->sourceError = std::make_unique<VideoError>(VideoError::NETWORK, e.what());
            return AVERROR_EXIT;
        }
    }

    static int64_t seekTo(void* opaque, int64_t offset, int whence) {
        State* s = static_cast<State*>(opaque);
        if (s->isCancelled() || s->sourceError) return AVERROR_EXIT;
        try {
            whence &= ~AVSEEK_FORCE;
            if (whence == AVSEEK_SIZE) {
                const int64_t size = s->source->size();
                return size >= 0 ? size : AVERROR(ENOSYS);
            }
            if (whence != SEEK_SET) return AVERROR(EINVAL);
            return s->source->seek(offset) ? offset : AVERROR(EIO);
        } catch (const std::exception&) {
            return AVERROR(EIO);
        }
    }

    static int interrupted(void* opaque) { return static_cast<State*>(opaque)->isCancelled() ? 1 : 0; }

    AVCodecContext* openCodec(int index) {
        AVStream* stream = format->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return nullptr;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c) fail("Out of memory", 0);
        if (avcodec_parameters_to_context(c, stream->codecpar) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        c->pkt_timebase = stream->time_base;
        c->thread_count = 1;
        if (avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        return c;
    }

    double seconds(int64_t pts, int index) const {
        if (pts == AV_NOPTS_VALUE) return -1;
        AVStream* stream = format->streams[index];
        double t = static_cast<double>(pts) * av_q2d(stream->time_base);
        if (stream->start_time != AV_NOPTS_VALUE) t -= static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
        return t;
    }

    bool takePicture(Picture& picture) {
        const int w = frame->width, h = frame->height;
        if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE) fail("The video's pictures are too large", 0);
        sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) fail("The video's pictures cannot be converted", 0);
        picture.width = w;
        picture.height = h;
        picture.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides);
        picture.time = std::max(0.0, seconds(frame->best_effort_timestamp, videoIndex));
        return !(dropBefore >= 0 && picture.time + 1e-3 < dropBefore);
    }

    bool takeSound(Sound& sound) {
        if (!swr) {
            AVChannelLayout out;
            av_channel_layout_default(&out, outChannels);
            AVChannelLayout in;
            if (audio->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&in, &audio->ch_layout);
            else
                av_channel_layout_default(&in, std::max(frame->ch_layout.nb_channels, 1));
            const int err = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, outRate, &in,
                                                static_cast<AVSampleFormat>(frame->format),
                                                frame->sample_rate > 0 ? frame->sample_rate : audio->sample_rate, 0,
                                                nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (err < 0 || swr_init(swr) < 0) fail("The video's sound cannot be converted", err);
        }
        const int inRate = frame->sample_rate > 0 ? frame->sample_rate : audio->sample_rate;
        if (inRate <= 0 || frame->nb_samples < 0 || frame->nb_samples > (1 << 20)) fail("The video's sound is damaged", 0);
        const int capacity = static_cast<int>(av_rescale_rnd(swr_get_delay(swr, inRate) + frame->nb_samples, outRate,
                                                             inRate, AV_ROUND_UP)) + 16;
        sound.samples.resize(static_cast<size_t>(capacity) * static_cast<size_t>(outChannels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.samples.data())};
        const int got = swr_convert(swr, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got < 0) fail("The video's sound cannot be converted", got);
        sound.samples.resize(static_cast<size_t>(got) * static_cast<size_t>(outChannels));
        sound.time = std::max(0.0, seconds(frame->best_effort_timestamp, audioIndex));
        if (dropBefore >= 0 && sound.time + static_cast<double>(got) / outRate < dropBefore) return false;
        return got > 0;
    }

    // A piece from decoder c if it has one ready.
    Piece receive(AVCodecContext* c, Picture& picture, Sound& sound, bool& drained) {
        for (;;) {
            const int err = avcodec_receive_frame(c, frame);
            if (err == AVERROR(EAGAIN)) return END;
            if (err == AVERROR_EOF) {
                drained = true;
                return END;
            }
            if (err < 0) fail("The video is damaged", err);
            bool keep;
            Piece piece;
            if (c == video) {
                keep = takePicture(picture);
                piece = PICTURE;
            } else {
                keep = takeSound(sound);
                piece = SOUND;
            }
            av_frame_unref(frame);
            if (keep) {
                if (piece == PICTURE) dropBefore = -1;
                return piece;
            }
        }
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<VideoSource> source, int outRate, int outChannels)
    : m_source(std::move(source)), m_state(std::make_unique<State>()) {
    quietFfmpegLogs();
    State& s = *m_state;
    s.source = m_source.get();
    s.outRate = outRate;
    s.outChannels = std::clamp(outChannels, 1, 2);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kVideoIoBufferBytes));
    if (!buffer) throw VideoError(VideoError::FORMAT, "Out of memory");
    s.io = avio_alloc_context(buffer, kVideoIoBufferBytes, 0, &s, &State::readPacket, nullptr,
                              m_source->seekable() ? &State::seekTo : nullptr);
    if (!s.io) {
        av_free(buffer);
        throw VideoError(VideoError::FORMAT, "Out of memory");
    }
    s.io->seekable = m_source->seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    s.format = avformat_alloc_context();
    if (!s.format) throw VideoError(VideoError::FORMAT, "Out of memory");
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->interrupt_callback.callback = &State::interrupted;
    s.format->interrupt_callback.opaque = &s;
    // Bounded probing: a hostile header cannot make the demuxer read forever.
    s.format->probesize = 4 << 20;
    s.format->max_analyze_duration = 5 * AV_TIME_BASE;
    AVDictionary* options = nullptr;
    // Only what plays here: no playlists or nested URLs that would open files or sockets.
    av_dict_set(&options, "protocol_whitelist", "", 0);
    int err = avformat_open_input(&s.format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (err < 0) {
        // avformat_open_input frees the context on failure.
        s.format = nullptr;
        s.fail("The file is no video this player reads", err);
    }
    err = avformat_find_stream_info(s.format, nullptr);
    if (err < 0) s.fail("The video's streams cannot be read", err);
    s.videoIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoIndex < 0) s.fail("The file has no pictures", 0);
    s.video = s.openCodec(s.videoIndex);
    if (!s.video) s.fail("The video's pictures use a format this player does not decode", 0);
    if (s.video->width <= 0 || s.video->height <= 0 || s.video->width > MAX_SIDE || s.video->height > MAX_SIDE)
        s.fail("The video's pictures are too large", 0);
    if (outRate > 0) {
        s.audioIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.videoIndex, nullptr, 0);
        if (s.audioIndex >= 0) {
            s.audio = s.openCodec(s.audioIndex);
            if (!s.audio) s.audioIndex = -1;  // a picture without its sound still plays
        }
    }
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) s.fail("Out of memory", 0);

    m_info.container = s.format->iformat && s.format->iformat->name ? s.format->iformat->name : "";
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        m_info.duration = static_cast<double>(s.format->duration) / AV_TIME_BASE;
    AVStream* vs = s.format->streams[s.videoIndex];
    if (m_info.duration <= 0 && vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
        m_info.duration = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
    if (!std::isfinite(m_info.duration) || m_info.duration < 0 || m_info.duration > 1e7) m_info.duration = 0;
    m_info.width = s.video->width;
    m_info.height = s.video->height;
    const AVRational rate = av_guess_frame_rate(s.format, vs, nullptr);
    m_info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    m_info.videoCodec = s.video->codec ? s.video->codec->name : "";
    if (s.audio) {
        m_info.audioCodec = s.audio->codec ? s.audio->codec->name : "";
        m_info.audioRate = s.audio->sample_rate;
        m_info.audioChannels = s.audio->ch_layout.nb_channels;
    }
    m_info.bitRate = s.format->bit_rate;
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::hasSound() const {
    return m_state->audio != nullptr;
}

VideoDecoder::Piece VideoDecoder::next(Picture& picture, Sound& sound) {
    State& s = *m_state;
    if (s.isCancelled()) throw VideoError(VideoError::CANCELLED, "The video was closed");
    int idle = 0;
    for (;;) {
        // Whatever the decoders hold comes first.
        bool drained = false;
        Piece p = s.receive(s.video, picture, sound, s.flushing ? s.videoDrained : drained);
        if (p != END) return p;
        if (s.audio) {
            p = s.receive(s.audio, picture, sound, s.flushing ? s.audioDrained : drained);
            if (p != END) return p;
        }
        if (s.flushing) {
            if (s.videoDrained && (!s.audio || s.audioDrained)) return END;
            continue;
        }
        if (++idle > kVideoMaxIdlePackets) s.fail("The video holds no pictures", 0);
        s.beginStep(kVideoMaxStepBytes);
        const int err = av_read_frame(s.format, s.packet);
        // A failed read is the source's error, never the stream's end
        // (demuxers report a broken read as the end of their input).
        if (err < 0 && s.sourceError) s.fail("The video is damaged", err);
        if (err == AVERROR_EOF || (err < 0 && s.format->pb && s.format->pb->eof_reached)) {
            s.flushing = true;
            avcodec_send_packet(s.video, nullptr);
            if (s.audio) avcodec_send_packet(s.audio, nullptr);
            continue;
        }
        if (err < 0) s.fail("The video is damaged", err);
        AVCodecContext* c = s.packet->stream_index == s.videoIndex   ? s.video
                            : s.packet->stream_index == s.audioIndex ? s.audio
                                                                     : nullptr;
        if (c) {
            const int sent = avcodec_send_packet(c, s.packet);
            // A damaged packet is skipped; the decoder goes on with the next.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(s.packet);
                s.fail("The video is damaged", sent);
            }
        }
        av_packet_unref(s.packet);
    }
}

void VideoDecoder::seek(double seconds) {
    State& s = *m_state;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    AVStream* vs = s.format->streams[s.videoIndex];
    int64_t target = static_cast<int64_t>(seconds / av_q2d(vs->time_base));
    if (vs->start_time != AV_NOPTS_VALUE) target += vs->start_time;
    s.beginStep(kVideoMaxStepBytes);
    int err = av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD);
    if (err < 0) err = av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (err < 0) s.fail("The video cannot seek", err);
    avcodec_flush_buffers(s.video);
    if (s.audio) avcodec_flush_buffers(s.audio);
    if (s.swr) swr_free(&s.swr);
    s.flushing = false;
    s.videoDrained = s.audioDrained = false;
    s.dropBefore = seconds;
}

void VideoDecoder::cancel() {
    m_state->cancelled.store(true);
    m_source->cancel();
}

}  // namespace pf
