// Decoding a 640x360 H.264 clip with its AAC sound (10 s, 300 pictures of
// our own test pattern): our decoder (FFmpeg through our own I/O context,
// every picture converted to RGBA, the sound to 44.1 kHz stereo, one
// thread) against two anchors in this process, on one thread as well:
// libavformat and libavcodec decoding the file bare (nothing converted),
// and the same with libswscale and libswresample converting as ours does.
// The printed ratios are ours to each. The counter "fps" is pictures
// decoded per second of CPU time.
//
// The ffmpeg command decoding the same file to nothing
// (`ffmpeg -i clip -f null -`) is shown too, its CPU time (user + system of
// the child) less that of the same command on a zero-length run, so that
// the process's start-up and the file's opening do not count.
//
// The frame cost of a playing video: a key window with the ad overlay over a
// cleared frame on llvmpipe, with and without a 640x360 picture that changes
// every frame (uploaded to its texture and drawn), at 640x360.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/SideBySide.h"
#include "cloud/ads/AdsVideoOverlay.h"
#include "cloud/loginui/MovieView.h"
#include "cloud/loginui/Window.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/pf/video/MovieBackend.h"
#include "engine/pf/video/VideoDecoder.h"
#include "testing/HeadlessGL.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"

namespace {

constexpr int kW = 640, kH = 360, kSeconds = 10, kFps = 30;

const std::string& clip() {
    static testing_support::TempDir dir;
    static std::string path = [] {
        testing_support::VideoClipOptions o;
        o.width = kW;
        o.height = kH;
        o.seconds = kSeconds;
        o.fps = kFps;
        const std::string p = dir.file("clip.mp4");
        std::string error;
        if (!testing_support::makeVideoClip(p, o, error)) return std::string();
        return p;
    }();
    return path;
}

void BM_OurDecoder(benchmark::State& state) {
    if (clip().empty()) return state.SkipWithError("no clip (is ffmpeg installed?)");
    int64_t pictures = 0;
    for (auto _ : state) {
        pf::VideoDecoder decoder(pf::VideoSource::openFile(clip()), 44100, 2);
        pf::VideoDecoder::Picture picture;
        pf::VideoDecoder::Sound sound;
        for (pf::VideoDecoder::Piece p; (p = decoder.next(picture, sound)) != pf::VideoDecoder::END;)
            if (p == pf::VideoDecoder::PICTURE) ++pictures;
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OurDecoder)->Unit(benchmark::kMillisecond);

// The clip decoded by the libraries alone, one thread; with convert, every
// picture to RGBA and the sound to 44.1 kHz stereo 16-bit as ours does.
// Returns the pictures decoded, -1 on a failure.
int64_t bareDecode(const std::string& path, bool convert) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    int64_t pictures = -1;
    AVCodecContext* codecs[2] = {nullptr, nullptr};
    int streams[2] = {-1, -1};
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    std::vector<uint8_t> rgba;
    std::vector<int16_t> pcm;
    auto take = [&](int which) {
        if (!convert) return;
        if (which == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            rgba.resize(size_t(frame->width) * size_t(frame->height) * 4);
            uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
            int strides[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            return;
        }
        if (!swr) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &codecs[1]->ch_layout,
                                codecs[1]->sample_fmt, codecs[1]->sample_rate, 0, nullptr);
            swr_init(swr);
        }
        const int room = int(av_rescale_rnd(swr_get_delay(swr, frame->sample_rate) + frame->nb_samples, 44100,
                                            frame->sample_rate, AV_ROUND_UP)) + 16;
        pcm.resize(size_t(room) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
        swr_convert(swr, out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    };
    auto drain = [&](int which) {
        while (avcodec_receive_frame(codecs[which], frame) == 0) {
            if (which == 0) ++pictures;
            take(which);
            av_frame_unref(frame);
        }
    };
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        streams[0] = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        streams[1] = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, streams[0], nullptr, 0);
        bool opened = streams[0] >= 0;
        for (int i = 0; i < 2 && opened; ++i) {
            if (streams[i] < 0) continue;
            const AVCodecParameters* par = format->streams[streams[i]]->codecpar;
            const AVCodec* codec = avcodec_find_decoder(par->codec_id);
            codecs[i] = codec ? avcodec_alloc_context3(codec) : nullptr;
            opened = codecs[i] && avcodec_parameters_to_context(codecs[i], par) >= 0;
            if (opened) {
                codecs[i]->thread_count = 1;
                opened = avcodec_open2(codecs[i], codec, nullptr) >= 0;
            }
        }
        if (opened) {
            pictures = 0;
            while (av_read_frame(format, packet) >= 0) {
                for (int i = 0; i < 2; ++i)
                    if (codecs[i] && packet->stream_index == streams[i] && avcodec_send_packet(codecs[i], packet) >= 0)
                        drain(i);
                av_packet_unref(packet);
            }
            for (int i = 0; i < 2; ++i)
                if (codecs[i]) {
                    avcodec_send_packet(codecs[i], nullptr);
                    drain(i);
                }
        }
    }
    sws_freeContext(sws);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codecs[0]);
    avcodec_free_context(&codecs[1]);
    avformat_close_input(&format);
    return pictures;
}

void bareAnchor(benchmark::State& state, bool convert) {
    if (clip().empty()) return state.SkipWithError("no clip (is ffmpeg installed?)");
    int64_t pictures = 0;
    for (auto _ : state) {
        const int64_t n = bareDecode(clip(), convert);
        if (n < 0) return state.SkipWithError("the libraries could not decode the clip");
        pictures += n;
    }
    state.counters["fps"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
void BM_BareLibavcodec(benchmark::State& state) { bareAnchor(state, false); }
void BM_BareLibavcodecConverting(benchmark::State& state) { bareAnchor(state, true); }
BENCHMARK(BM_BareLibavcodec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibavcodecConverting)->Unit(benchmark::kMillisecond);

double childCpuSeconds() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of one ffmpeg command to nothing; seconds: how much of the
// clip it decodes (0: it starts, opens the file and ends). -1 when it failed.
double ffmpegCpuSeconds(bool oneThread, const char* seconds) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats"};
    if (oneThread) argv.insert(argv.end(), {"-threads", "1"});
    argv.insert(argv.end(), {"-i", clip()});
    if (seconds) argv.insert(argv.end(), {"-t", seconds});
    argv.insert(argv.end(), {"-f", "null", "-"});
    const double before = childCpuSeconds();
    if (testing_support::runProgram(argv, "", nullptr) != 0) return -1;
    return childCpuSeconds() - before;
}

void ffmpegToNull(benchmark::State& state, bool oneThread) {
    if (clip().empty()) return state.SkipWithError("no clip (is ffmpeg installed?)");
    for (auto _ : state) {
        const double whole = ffmpegCpuSeconds(oneThread, nullptr);
        const double startUp = ffmpegCpuSeconds(oneThread, "0");
        if (whole < 0 || startUp < 0) return state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(std::max(whole - startUp, 1e-6));
        state.counters["start_up_ms"] = startUp * 1000;
    }
    state.counters["fps"] =
        benchmark::Counter(double(kSeconds * kFps) * double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_FfmpegCommand(benchmark::State& state) { ffmpegToNull(state, false); }
void BM_FfmpegCommandOneThread(benchmark::State& state) { ffmpegToNull(state, true); }
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FfmpegCommandOneThread)->Unit(benchmark::kMillisecond)->UseManualTime();

// A movie whose picture changes every time it is asked for one.
class Changing : public pf::MovieBackend {
public:
    Changing() : m_rgba(size_t(kW) * kH * 4, 0x80) {}
    void prepareToPlay() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    int getLoadState() const override { return LOAD_STATE_PLAYABLE; }
    int getPlaybackState() const override { return PLAYBACK_PLAYING; }
    double getCurrentPlaybackTime() const override { return 0; }
    void setCurrentPlaybackTime(double) override {}
    double getDuration() const override { return 10; }
    bool currentPicture(Picture& p) const override {
        m_rgba[(m_serial * 4097) % m_rgba.size()] ^= 0xFF;
        p.rgba = m_rgba.data();
        p.width = kW;
        p.height = kH;
        p.serial = ++m_serial;
        return true;
    }

private:
    mutable std::vector<uint8_t> m_rgba;
    mutable uint64_t m_serial = 0;
};

void frames(benchmark::State& state, bool withVideo) {
    std::unique_ptr<testing_support::HeadlessGL> gl;
    try {
        gl = std::make_unique<testing_support::HeadlessGL>(kW, kH);
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    lang::Ptr<gr::gles2::GL_Context> context = gr::gles2::GL_Context::create(kW, kH, 0, nullptr);
    qcs::ui::Window window({0, 0, kW, kH});
    lang::Ptr<Changing> movie(new Changing());
    auto view = std::make_shared<qcs::ui::MovieView>();
    view->setFrame({0, 0, kW, kH});
    view->setMovie(movie.get());
    if (withVideo) window.addSubview(view);
    auto overlay = std::make_shared<qcs::ads::AdsVideoOverlay>();
    overlay->setProperties(R"({"minViewTimeSeconds": 5, "showAdsLabel": true})");
    overlay->setFrame({0, 0, kW, kH});
    overlay->updateControls();
    window.addSubview(overlay);
    for (auto _ : state) {
        context->clear(0xFF204060u, true, true, false);
        window.render(context.get());
        context->flush();
        gl->swap();
    }
    context = nullptr;
}
void BM_FrameOverlayOnly(benchmark::State& state) { frames(state, false); }
void BM_FrameWithVideo(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_FrameOverlayOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithVideo)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_OurDecoder", "BM_BareLibavcodec", "fps"},
    {"BM_OurDecoder", "BM_BareLibavcodecConverting", "fps"},
});

}  // namespace

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
