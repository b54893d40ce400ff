#include "engine/pf/video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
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
// A seek may read on through a file without an index to reach its time: it
// holds no more for that, so only the source's own bound applies.
constexpr int64_t kVideoMaxSeekBytes = int64_t(1) << 40;
// A picture this far before the last one, or this far after it, is where
// the stream's times restart or leap, not a picture of its own time.
constexpr double kVideoMaxStepBack = 0.5;
constexpr double kVideoMaxLeap = 10.0;
constexpr int64_t kVideoMaxPixels = int64_t(VideoDecoder::MAX_SIDE) * VideoDecoder::MAX_SIDE;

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


// The picture size an H.264 sequence header (its NAL byte first, as
// stored) declares, in whole macroblocks; false when it cannot be read. The
// decoder sizes its tables from it before it refuses a picture that large,
// so the size is looked at before a decoder sees the header.
// strict: only a header whose every field read is one an encoder writes
// (for bytes that may be something else).
bool h264HeaderSize(const uint8_t* nal, size_t size, int64_t& width, int64_t& height, bool strict = false) {
    // The header's bits, emulation-prevention bytes dropped; the size comes early.
    std::vector<uint8_t> rbsp;
    int zeros = 0;
    for (size_t i = 1; i < size && rbsp.size() < 64; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    size_t pos = 0;
    bool ok = true;
    auto bit = [&]() -> unsigned {
        if (pos >= rbsp.size() * 8) {
            ok = false;
            return 0;
        }
        const unsigned b = (rbsp[pos / 8] >> (7 - pos % 8)) & 1;
        ++pos;
        return b;
    };
    auto bits = [&](int n) {
        unsigned v = 0;
        while (n-- > 0) v = (v << 1) | bit();
        return v;
    };
    auto ue = [&]() -> uint64_t {
        int n = 0;
        while (ok && bit() == 0)
            if (++n > 31) ok = false;
        return ok ? ((uint64_t(1) << n) - 1) + bits(n) : 0;
    };
    const unsigned profile = bits(8);
    const unsigned constraints = bits(8), level = bits(8);
    const uint64_t id = ue();
    if (strict && (!(profile == 66 || profile == 77 || profile == 88 || profile == 100 || profile == 110 ||
                     profile == 122 || profile == 244 || profile == 44 || profile == 83 || profile == 86 ||
                     profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
                     profile == 135) ||
                   (constraints & 3) != 0 || level < 9 || level > 62 || id > 31 || (nal[0] & 0x80) != 0))
        return false;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
        profile == 135) {
        const uint64_t chroma = ue();
        if (chroma == 3) bit();
        const uint64_t lumaDepth = ue(), chromaDepth = ue();
        if (strict && (chroma > 3 || lumaDepth > 6 || chromaDepth > 6)) return false;
        bit();
        if (bit()) return false;  // scaling lists: not followed here; the decoder's own bound stands
    }
    const uint64_t frameNumBits = ue();
    const uint64_t poc = ue();
    if (strict && (frameNumBits > 12 || poc > 2)) return false;
    if (poc == 0) {
        ue();
    } else if (poc == 1) {
        bit();
        ue();
        ue();
        const uint64_t cycle = ue();
        if (cycle > 255) return false;
        for (uint64_t i = 0; i < cycle && ok; ++i) ue();
    }
    const uint64_t references = ue();
    if (strict && references > 16) return false;
    bit();
    const uint64_t w = ue() + 1, h = ue() + 1;
    const unsigned frameOnly = bit();
    if (!ok) return false;
    width = static_cast<int64_t>(w) * 16;
    height = static_cast<int64_t>(h) * 16 * (frameOnly ? 1 : 2);
    return true;
}

bool h264SizeAllowed(const uint8_t* nal, size_t size) {
    if (size < 2 || (nal[0] & 0x1f) != 7) return true;
    int64_t w = 0, h = 0;
    if (!h264HeaderSize(nal, size, w, h)) return true;
    return w <= VideoDecoder::MAX_SIDE && h <= VideoDecoder::MAX_SIDE;
}

// A sequence header too large anywhere in bytes that may be H.264 (read
// before the demuxer has made packets of them).
bool h264BytesHoldTooLarge(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || (data[i + 3] & 0x1f) != 7) continue;
        int64_t w = 0, h = 0;
        if (h264HeaderSize(data + i + 3, size - i - 3, w, h, true) && (w > VideoDecoder::MAX_SIDE || h > VideoDecoder::MAX_SIDE))
            return true;
    }
    return false;
}

// Every sequence header in H.264 bytes within the player's bound: units
// after start codes (lengthSize 0) or each with its length before it.
bool h264UnitsAllowed(const uint8_t* data, size_t size, int lengthSize) {
    if (lengthSize == 0) {
        for (size_t i = 0; i + 3 < size; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
                size_t end = i + 3;
                while (end + 2 < size && !(data[end] == 0 && data[end + 1] == 0 && (data[end + 2] == 1 || data[end + 2] == 0)))
                    ++end;
                if (end + 2 >= size) end = size;
                if (!h264SizeAllowed(data + i + 3, end - i - 3)) return false;
                i = end - 1;
            }
        }
        return true;
    }
    for (size_t i = 0; i + static_cast<size_t>(lengthSize) <= size;) {
        size_t n = 0;
        for (int k = 0; k < lengthSize; ++k) n = (n << 8) | data[i + static_cast<size_t>(k)];
        i += static_cast<size_t>(lengthSize);
        if (n > size - i) n = size - i;
        if (!h264SizeAllowed(data + i, n)) return false;
        i += n;
    }
    return true;
}

// The headers an avcC record (MP4, Matroska) holds; its length size in lengthSize.
bool h264RecordAllowed(const uint8_t* data, size_t size, int& lengthSize) {
    if (size < 7 || data[0] != 1) {
        lengthSize = 0;
        return h264UnitsAllowed(data, size, 0);
    }
    lengthSize = (data[4] & 3) + 1;
    size_t i = 5;
    for (int list = 0; list < 2 && i < size; ++list) {
        const int count = list == 0 ? (data[i] & 0x1f) : data[i];
        ++i;
        for (int k = 0; k < count && i + 2 <= size; ++k) {
            size_t n = (size_t(data[i]) << 8) | data[i + 1];
            i += 2;
            if (n > size - i) n = size - i;
            if (list == 0 && !h264SizeAllowed(data + i, n)) return false;
            i += n;
        }
    }
    return true;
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
    // While the header and the analysis read: the bytes are looked at for an
    // H.264 sequence header too large (the analysis would decode it), with
    // the end of the read before, where a header may begin.
    bool screening = true;
    bool tooLargeSeen = false;
    std::vector<uint8_t> screenTail;
    // H.264 pictures: their headers are looked at before the decoder's (-1: another codec).
    int h264LengthSize = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    // What the resampler was made for: a stream may change its sound midway.
    AVChannelLayout swrLayout{};
    int swrFormat = -1, swrRate = 0;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int outRate = 0, outChannels = 0;
    double dropBefore = -1;  // after a seek
    bool flushing = false;  // end of input: draining the decoders
    bool videoDrained = false, audioDrained = false;
    int nextDecoder = 0;  // which decoder to drain next
    bool decodedAny = false;  // a frame came out since the last look
    // Where the header says the pictures end (-1: it does not say), and
    // where the last one decoded ends: an end of input well before it is a cut.
    double picturesEnd = -1;
    double lastPictureEnd = 0;
    double frameSeconds = 0;
    // The turn the stream's matrix tells its pictures to be shown with,
    // clockwise: 0, 90, 180 or 270 degrees.
    int rotation = 0;
    // The sound's own timeline: where the next block starts by the samples
    // handed out, and a jump of the stream's times seen once, waiting for a
    // second block to confirm it.
    double soundNext = NAN;
    double soundJump = NAN;
    // After a seek: the last picture dropped before its time, and the first
    // one after it waiting while that one goes out.
    Picture heldPicture, nextPicture;
    bool hasHeld = false, hasNext = false;
    // Packets a seek read to find where it landed, handed to the decoders first.
    std::deque<AVPacket*> pending;

    ~State() {
        clearPending();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(sws);
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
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
            if (n > 0 && s->screening) {
                s->screen(buffer, static_cast<size_t>(n));
                // Not handed to the demuxer: the analysis would decode it.
                if (s->sourceError) return AVERROR_EXIT;
            }
            return n > 0 ? n : AVERROR_EOF;
        } catch (const VideoError& e) {
            if (!s->sourceError) s->sourceError = std::make_unique<VideoError>(e);
            return AVERROR_EXIT;
        } catch (const std::exception& e) {
            if (!s->sourceError) s->sourceError = std::make_unique<VideoError>(VideoError::NETWORK, e.what());
            return AVERROR_EXIT;
        }
    }

    // Only in the containers that carry H.264 as bare units: elsewhere such
    // bytes mean nothing (and the header's own size is looked at).
    bool screensBareH264() const {
        if (!format || !format->iformat || !format->iformat->name) return true;  // still probing
        const std::string name = format->iformat->name;
        return name == "h264" || name == "mpegts";
    }

    void screen(const uint8_t* data, size_t n) {
        std::vector<uint8_t> joined(screenTail);
        joined.insert(joined.end(), data, data + n);
        if (h264BytesHoldTooLarge(joined.data(), joined.size())) tooLargeSeen = true;
        const size_t keep = std::min<size_t>(joined.size(), 96);
        screenTail.assign(joined.end() - static_cast<std::ptrdiff_t>(keep), joined.end());
        if (tooLargeSeen && format && format->iformat && screensBareH264() && !sourceError)
            sourceError = std::make_unique<VideoError>(VideoError::FORMAT, "The video's pictures are too large");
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
            // The analysis decodes no more once it seeks (to read the times at
            // the end): what it reads there goes to no decoder.
            if (s->format && s->format->iformat) s->screening = false;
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
        // Refused before the decoder allocates a picture of that size.
        c->max_pixels = kVideoMaxPixels;
        if (avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        return c;
    }

    // The streams' common origin (the earliest start of any), in seconds:
    // each stream's times count from it, so sound that starts late stays late.
    double origin = 0;

    // NAN without a time.
    double seconds(int64_t pts, int index) const {
        if (pts == AV_NOPTS_VALUE) return NAN;
        AVStream* stream = format->streams[index];
        return static_cast<double>(pts) * av_q2d(stream->time_base) - origin + timeShift;
    }

    // Where the stream's times restart or leap (segments joined, a
    // timestamp that wraps), the pictures go on from where they stood: the
    // times after it are shifted by the leap, the sound's with them.
    double timeShift = 0;
    double lastPictureTime = NAN;
    bool leaped = false;
    double pictureTime(double t) {
        if (!std::isfinite(t)) return t;
        if (std::isfinite(lastPictureTime) && (t < lastPictureTime - kVideoMaxStepBack || t > lastPictureTime + kVideoMaxLeap)) {
            const double next = lastPictureTime + (frameSeconds > 0 ? frameSeconds : 0.04);
            timeShift += next - t;
            t = next;
            leaped = true;
        }
        lastPictureTime = t;
        return t;
    }

    // The size a picture of w x h shows at with its samples' aspect: the
    // wider way stretched (a stretch past the player's bound or beyond 4 to 1 is left out).
    static void displaySize(AVRational sar, int& w, int& h) {
        if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den) return;
        const double aspect = av_q2d(sar);
        if (aspect > 4 || aspect < 0.25) return;
        const long dw = aspect > 1 ? std::lround(w * aspect) : w, dh = aspect < 1 ? std::lround(h / aspect) : h;
        if (dw > MAX_SIDE || dh > MAX_SIDE) return;
        w = static_cast<int>(dw);
        h = static_cast<int>(dh);
    }

    // Turned as the ffmpeg command turns it: a quarter clockwise, a half, or a quarter back.
    void rotate(Picture& picture) const {
        const int w = picture.width, h = picture.height;
        std::vector<uint8_t> out(picture.rgba.size());
        const uint32_t* in = reinterpret_cast<const uint32_t*>(picture.rgba.data());
        uint32_t* to = reinterpret_cast<uint32_t*>(out.data());
        if (rotation == 180) {
            for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) to[n - 1 - i] = in[i];
        } else {
            // Out of h x w: for 90, row y is the input's column y read upwards; for 270, its column w-1-y read downwards.
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < h; ++x) {
                    const int sx = rotation == 90 ? y : w - 1 - y;
                    const int sy = rotation == 90 ? h - 1 - x : x;
                    to[static_cast<size_t>(y) * static_cast<size_t>(h) + static_cast<size_t>(x)] =
                        in[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)];
                }
            picture.width = h;
            picture.height = w;
        }
        picture.rgba.swap(out);
    }

    bool takePicture(Picture& picture) {
        const int fw = frame->width, fh = frame->height;
        if (fw <= 0 || fh <= 0 || fw > MAX_SIDE || fh > MAX_SIDE) fail("The video's pictures are too large", 0);
        int w = fw, h = fh;
        displaySize(av_guess_sample_aspect_ratio(format, format->streams[videoIndex], frame), w, h);
        // The ffmpeg command's own filter: pictures of more than 8 bits come out as it converts them.
        sws = sws_getCachedContext(sws, fw, fh, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws) fail("The video's pictures cannot be converted", 0);
        picture.width = w;
        picture.height = h;
        picture.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, fh, planes, strides);
        if (rotation) rotate(picture);
        const double t = pictureTime(seconds(frame->best_effort_timestamp, videoIndex));
        picture.time = std::isfinite(t) ? std::max(0.0, t) : 0.0;
        lastPictureEnd = std::max(lastPictureEnd, picture.time + frameSeconds);
        return !(dropBefore >= 0 && picture.time + 1e-3 < dropBefore);
    }

    // The resampler for the frame's sound, made again when the stream
    // changes its channels, rate or sample format; what the old one still
    // held goes out first (into sound).
    void resamplerFor(const AVChannelLayout& in, int inFormat, int inRate, Sound& sound) {
        if (swr && swrFormat == inFormat && swrRate == inRate && av_channel_layout_compare(&swrLayout, &in) == 0)
            return;
        if (swr) {
            const int rest = static_cast<int>(av_rescale_rnd(swr_get_delay(swr, swrRate), outRate, swrRate, AV_ROUND_UP));
            if (rest > 0) {
                std::vector<int16_t> tail(static_cast<size_t>(rest + 16) * static_cast<size_t>(outChannels));
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(tail.data())};
                const int got = swr_convert(swr, out, rest + 16, nullptr, 0);
                if (got > 0)
                    sound.samples.insert(sound.samples.end(), tail.begin(),
                                         tail.begin() + static_cast<std::ptrdiff_t>(got) * outChannels);
            }
            swr_free(&swr);
        }
        av_channel_layout_uninit(&swrLayout);
        AVChannelLayout out;
        av_channel_layout_default(&out, outChannels);
        const int err = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, outRate, const_cast<AVChannelLayout*>(&in),
                                            static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (err < 0 || swr_init(swr) < 0) fail("The video's sound cannot be converted", err);
        if (av_channel_layout_copy(&swrLayout, &in) < 0) fail("Out of memory", 0);
        swrFormat = inFormat;
        swrRate = inRate;
    }

    // A block's time: its stream's when that goes on from the block before,
    // or jumps by the same amount twice over (a gap or a restart); else where
    // the samples before it end. A demuxer that interpolates the times of
    // blocks it did not see stamped guesses them from the old rate after a
    // change of rate, and those guesses jump by a different amount each time.
    double soundTime(double stamped) {
        constexpr double slack = 0.03;
        if (!std::isfinite(soundNext)) return stamped;
        if (!std::isfinite(stamped)) return soundNext;
        const double jump = stamped - soundNext;
        if (std::abs(jump) <= slack) {
            soundJump = NAN;
            return soundNext;
        }
        // A restart or a leap of the times: the pictures' shift follows it.
        if (jump < -kVideoMaxStepBack || jump > kVideoMaxLeap) return soundNext;
        if (std::isfinite(soundJump) && std::abs(jump - soundJump) <= slack) {
            soundJump = NAN;
            return stamped;
        }
        soundJump = jump;
        return soundNext;
    }

    bool takeSound(Sound& sound) {
        // The frame's own description: the decoder's may lag a change.
        const int inRate = frame->sample_rate > 0 ? frame->sample_rate : audio->sample_rate;
        const int channels = frame->ch_layout.nb_channels;
        if (inRate <= 0 || inRate > 1000000 || channels <= 0 || channels > 64 || frame->nb_samples < 0 ||
            frame->nb_samples > (1 << 20) || frame->format < 0 || !frame->extended_data)
            fail("The video's sound is damaged", 0);
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
        for (int i = 0; i < (planar ? channels : 1); ++i)
            if (!frame->extended_data[i]) fail("The video's sound is damaged", 0);
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&in, channels);
        else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
            fail("Out of memory", 0);
        sound.samples.clear();
        try {
            resamplerFor(in, frame->format, inRate, sound);
        } catch (...) {
            av_channel_layout_uninit(&in);
            throw;
        }
        av_channel_layout_uninit(&in);
        const size_t before = sound.samples.size() / static_cast<size_t>(outChannels);
        const int capacity = static_cast<int>(av_rescale_rnd(swr_get_delay(swr, inRate) + frame->nb_samples, outRate,
                                                             inRate, AV_ROUND_UP)) + 16;
        sound.samples.resize((before + static_cast<size_t>(capacity)) * static_cast<size_t>(outChannels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.samples.data() + before * static_cast<size_t>(outChannels))};
        const int got = swr_convert(swr, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got < 0) fail("The video's sound cannot be converted", got);
        const size_t frames = before + static_cast<size_t>(got);
        sound.samples.resize(frames * static_cast<size_t>(outChannels));
        // The time of the first sample handed out (the old resampler's tail comes before the frame).
        sound.time = soundTime(seconds(frame->best_effort_timestamp, audioIndex) - static_cast<double>(before) / outRate);
        if (std::isfinite(sound.time)) soundNext = sound.time + static_cast<double>(frames) / outRate;
        if (dropBefore >= 0 && std::isfinite(sound.time) && sound.time + static_cast<double>(frames) / outRate < dropBefore)
            return false;
        return frames > 0;
    }

    void clearPending() {
        for (AVPacket*& p : pending) av_packet_free(&p);
        pending.clear();
    }

    // The time of the first key picture from where the input stands, the
    // packets on the way kept for the decoders; NAN when none comes soon.
    double peekKeyTime() {
        for (int i = 0; i < kVideoMaxIdlePackets; ++i) {
            AVPacket* p = av_packet_alloc();
            if (!p) fail("Out of memory", 0);
            beginStep(kVideoMaxStepBytes);
            const int err = av_read_frame(format, p);
            if (err < 0) {
                av_packet_free(&p);
                if (sourceError) fail("The video is damaged", err);
                return NAN;
            }
            pending.push_back(p);
            if (p->stream_index == videoIndex && (p->flags & AV_PKT_FLAG_KEY))
                return seconds(p->pts != AV_NOPTS_VALUE ? p->pts : p->dts, videoIndex);
        }
        return NAN;
    }

    // A decoder's refusal: the size it refused, or damage.
    [[noreturn]] void failDecoding(AVCodecContext* c, int err) {
        if (c == video && (int64_t(c->width) * c->height > kVideoMaxPixels || c->width > MAX_SIDE || c->height > MAX_SIDE))
            fail("The video's pictures are too large", 0);
        fail("The video is damaged", err);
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
            if (err < 0) failDecoding(c, err);
            // A picture dropped on the way to a seek's time is progress all the same.
            decodedAny = true;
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
            if (piece == PICTURE && !keep) {
                // The last picture before a seek's time is the one on screen
                // at that time, unless one comes at the time itself.
                std::swap(heldPicture, picture);
                hasHeld = true;
                continue;
            }
            if (keep) {
                if (piece == PICTURE) {
                    if (hasHeld && picture.time > dropBefore + 1e-3) {
                        std::swap(nextPicture, picture);
                        std::swap(picture, heldPicture);
                        hasNext = true;
                    }
                    hasHeld = false;
                    dropBefore = -1;
                }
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
    {
        // A still picture (its own format, whatever the file's name says) is no video.
        const std::string name = s.format->iformat && s.format->iformat->name ? s.format->iformat->name : "";
        if (name == "image2" || name == "image2pipe" ||
            (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0))
            s.fail("The file is a picture, not a video", 0);
    }
    if (s.tooLargeSeen && s.screensBareH264()) s.fail("The video's pictures are too large", 0);
    // The sizes the header gives, before the analysis decodes a picture of that size.
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        const AVCodecParameters* par = s.format->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        int lengthSize = 0;
        if (par->width > MAX_SIDE || par->height > MAX_SIDE ||
            (par->codec_id == AV_CODEC_ID_H264 && par->extradata &&
             !h264RecordAllowed(par->extradata, static_cast<size_t>(par->extradata_size), lengthSize)))
            s.fail("The video's pictures are too large", 0);
    }
    {
        // The decoders the analysis opens take the same bound on the picture's size.
        std::vector<AVDictionary*> streamOptions(s.format->nb_streams, nullptr);
        for (AVDictionary*& o : streamOptions) av_dict_set_int(&o, "max_pixels", kVideoMaxPixels, 0);
        err = avformat_find_stream_info(s.format, streamOptions.empty() ? nullptr : streamOptions.data());
        for (AVDictionary*& o : streamOptions) av_dict_free(&o);
    }
    s.screening = false;
    s.screenTail.clear();
    if (err < 0 || s.sourceError) s.fail("The video's streams cannot be read", err);
    s.videoIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoIndex < 0) s.fail("The file has no pictures", 0);
    {
        const AVCodecParameters* par = s.format->streams[s.videoIndex]->codecpar;
        if (par->width > MAX_SIDE || par->height > MAX_SIDE) s.fail("The video's pictures are too large", 0);
        if (par->codec_id == AV_CODEC_ID_H264) {
            int lengthSize = 0;
            if (par->extradata &&
                !h264RecordAllowed(par->extradata, static_cast<size_t>(par->extradata_size), lengthSize))
                s.fail("The video's pictures are too large", 0);
            s.h264LengthSize = lengthSize;
        }
    }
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
    // As the ffmpeg command counts: from the container's start (the earliest of its streams).
    if (s.format->start_time != AV_NOPTS_VALUE) s.origin = static_cast<double>(s.format->start_time) / AV_TIME_BASE;
    if (!std::isfinite(s.origin)) s.origin = 0;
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
    if (const uint8_t* matrix = av_stream_get_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        double turn = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
        if (std::isfinite(turn)) {
            turn -= 360 * std::floor(turn / 360 + 0.9 / 360);
            for (int quarter : {90, 180, 270})
                if (std::abs(turn - quarter) < 1) s.rotation = quarter;
        }
    }
    int shownWidth = s.video->width, shownHeight = s.video->height;
    State::displaySize(av_guess_sample_aspect_ratio(s.format, vs, nullptr), shownWidth, shownHeight);
    m_info.width = s.rotation % 180 ? shownHeight : shownWidth;
    m_info.height = s.rotation % 180 ? shownWidth : shownHeight;
    const AVRational rate = av_guess_frame_rate(s.format, vs, nullptr);
    m_info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    m_info.videoCodec = s.video->codec ? s.video->codec->name : "";
    if (s.audio) {
        m_info.audioCodec = s.audio->codec ? s.audio->codec->name : "";
        m_info.audioRate = s.audio->sample_rate;
        m_info.audioChannels = s.audio->ch_layout.nb_channels;
    }
    m_info.bitRate = s.format->bit_rate;
    {
        int64_t byteRate = s.format->bit_rate > 0 ? s.format->bit_rate / 8 : 0;
        const int64_t bytes = m_source->size();
        if (byteRate <= 0 && m_info.duration > 0 && bytes > 0) byteRate = static_cast<int64_t>(static_cast<double>(bytes) / m_info.duration);
        m_source->setByteRate(byteRate);
    }
    s.frameSeconds = m_info.frameRate > 0 ? 1 / m_info.frameRate : 0;
    // A length guessed from the bit rate says nothing of where the stream ends.
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0 &&
        s.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        const double start = vs->start_time != AV_NOPTS_VALUE ? static_cast<double>(vs->start_time) * av_q2d(vs->time_base) : s.origin;
        const double end = start + static_cast<double>(vs->duration) * av_q2d(vs->time_base) - s.origin;
        if (std::isfinite(end) && end > 0 && end < 1e7) s.picturesEnd = end;
    }
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::hasSound() const {
    return m_state->audio != nullptr;
}

VideoDecoder::Piece VideoDecoder::next(Picture& picture, Sound& sound) {
    State& s = *m_state;
    if (s.isCancelled()) throw VideoError(VideoError::CANCELLED, "The video was closed");
    int idle = 0;
    if (s.hasNext) {
        s.hasNext = false;
        std::swap(picture, s.nextPicture);
        return PICTURE;
    }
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
            if (s.videoDrained && (!s.audio || s.audioDrained) && s.hasHeld) {
                // A seek past the last picture: that one stays on screen.
                s.hasHeld = false;
                s.dropBefore = -1;
                std::swap(picture, s.heldPicture);
                return PICTURE;
            }
            if (s.videoDrained && (!s.audio || s.audioDrained)) {
                // (A stream whose times leaped tells no length to hold it to.)
                if (s.picturesEnd > 0 && !s.leaped &&
                    s.lastPictureEnd < s.picturesEnd - std::max(0.5, 3 * s.frameSeconds))
                    s.fail("The video is cut short", 0);
                return END;
            }
            continue;
        }
        if (s.decodedAny) idle = 0;
        s.decodedAny = false;
        if (++idle > kVideoMaxIdlePackets) s.fail("The video holds no pictures", 0);
        s.beginStep(kVideoMaxStepBytes);
        int err = 0;
        if (!s.pending.empty()) {
            av_packet_move_ref(s.packet, s.pending.front());
            av_packet_free(&s.pending.front());
            s.pending.pop_front();
        } else {
            err = av_read_frame(s.format, s.packet);
        }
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
        if (c == s.video && s.h264LengthSize >= 0 &&
            !h264UnitsAllowed(s.packet->data, static_cast<size_t>(s.packet->size), s.h264LengthSize)) {
            av_packet_unref(s.packet);
            s.fail("The video's pictures are too large", 0);
        }
        if (c) {
            const int sent = avcodec_send_packet(c, s.packet);
            // A damaged packet is skipped; the decoder goes on with the next.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(s.packet);
                s.failDecoding(c, sent);
            }
        }
        av_packet_unref(s.packet);
    }
}

void VideoDecoder::seek(double seconds) {
    State& s = *m_state;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    AVStream* vs = s.format->streams[s.videoIndex];
    // A stream without an index may land past the time (the key picture of
    // the next group): then from further back, each time twice as far.
    double from = seconds, back = 1;
    for (int attempt = 0;; ++attempt) {
        s.clearPending();
        const int64_t target = static_cast<int64_t>(std::llround((from + s.origin) / av_q2d(vs->time_base)));
        s.beginStep(kVideoMaxSeekBytes);
        int err = av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD);
        if (err < 0) err = av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (err < 0) s.fail("The video cannot seek", err);
        if (seconds <= 0 || attempt >= 6) break;
        const double key = s.peekKeyTime();
        if (!std::isfinite(key) || key <= seconds + 1e-3 || from <= 0) break;
        from = std::max(0.0, from - back);
        back *= 2;
    }
    avcodec_flush_buffers(s.video);
    if (s.audio) avcodec_flush_buffers(s.audio);
    if (s.swr) swr_free(&s.swr);
    av_channel_layout_uninit(&s.swrLayout);
    s.swrFormat = -1;
    s.soundNext = s.soundJump = NAN;
    s.hasHeld = s.hasNext = false;
    s.timeShift = 0;
    s.lastPictureTime = NAN;
    s.flushing = false;
    s.videoDrained = s.audioDrained = false;
    s.dropBefore = seconds;
}

void VideoDecoder::cancel() {
    m_state->cancelled.store(true);
    m_source->cancel();
}

}  // namespace pf
