// tessel video info IN | frame IN OUT.png --at SECONDS: a clip's streams and
// one of its pictures, read through the game's own video decoder.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/audio/AudioOutput.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/img/ImageWriter.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "engine/pf/video/VideoDecoder.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

const char* const USAGE =
    "usage: tessel video info IN\n"
    "       tessel video frame IN OUT.png [--at SECONDS]\n"
    "       tessel video play IN [--from SECONDS]\n"
    "IN is a file or an http(s) address.\n";

std::unique_ptr<pf::VideoSource> open(const std::string& in) {
    if (in.compare(0, 7, "http://") == 0 || in.compare(0, 8, "https://") == 0)
        return pf::VideoSource::openHttp(in, pf::VideoSource::defaultHttpOptions());
    return pf::VideoSource::openFile(in);
}

// Failures to open or decode are not handled here: exceptions pass up to video(), which turns them
// into an exit status.
int info(const std::string& in) {
    pf::VideoDecoder decoder(open(in), 44100, 2);
    const pf::VideoDecoder::Info& i = decoder.info();
    std::printf("container: %s\n", i.container.c_str());
    std::printf("duration: %.3f s\n", i.duration);
    std::printf("video: %s %dx%d %.3f fps\n", i.videoCodec.c_str(), i.width, i.height, i.frameRate);
    if (i.audioCodec.empty())
        std::printf("audio: none\n");
    else
        std::printf("audio: %s %d Hz %d channels\n", i.audioCodec.c_str(), i.audioRate, i.audioChannels);
    if (i.bitRate > 0) std::printf("bit rate: %lld\n", static_cast<long long>(i.bitRate));
    return 0;
}

// The picture shown at `at`: the last one whose time is not after it (as
// the player shows it), within the clip's length.
int frame(const std::string& in, const std::string& out, double at) {
    pf::VideoDecoder decoder(open(in), 0, 2);
    const double duration = decoder.info().duration;
    // A duration of 0 or less skips this check, so such a clip is decoded up to its end instead.
    // The exception is an invalid_argument, so video() answers with the usage text and status 2.
    if (duration > 0 && at > duration) {
        char text[96];
        std::snprintf(text, sizeof text, "--at %.3f is past the clip's end at %.3f s", at, duration);
        throw std::invalid_argument(text);
    }
    if (at > 0) decoder.seek(at);
    pf::VideoDecoder::Picture picture, next;
    pf::VideoDecoder::Sound sound;
    bool have = false;
    // `picture` holds the best candidate so far and `next` the one just decoded. With pictures at
    // 0, 0.04 and 0.08 and `at` 0.05, the first two are kept in turn, the third is past 0.051 and
    // ends the loop, and 0.04 is written. Reaching the end of the clip leaves the last picture as
    // the result.
    for (;;) {
        const pf::VideoDecoder::Piece piece = decoder.next(next, sound);
        if (piece == pf::VideoDecoder::END) break;
        // Pieces that are not pictures, such as sound, are dropped.
        if (piece != pf::VideoDecoder::PICTURE) continue;
        // The millisecond of slack lets a picture whose time is a rounding error above `at` still
        // count. Without `have`, a clip whose first picture comes after `at` would yield nothing;
        // as it is, that first picture is taken.
        if (have && next.time > at + 1e-3) break;
        picture = std::move(next);
        have = true;
    }
    if (!have) {
        std::fprintf(stderr, "tessel video: %s has no picture at %.3f s\n", in.c_str(), at);
        return 1;
    }
    io::ByteArrayOutputStream encoded;
    img::ImageWriter::writePNG(encoded, picture.rgba.data(), picture.width, picture.height,
                               img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8));
    cli::writeFileAtomically(out, encoded.getBuffer()->data(), encoded.getBuffer()->size());
    std::printf("%s: %dx%d at %.3f s -> %s\n", in.c_str(), picture.width, picture.height, picture.time, out.c_str());
    return 0;
}

// Plays the clip through the game's movie on the default audio output (OpenAL:
// the wave back end records it) until it ends; prints what it showed.
int play(const std::string& in, double from) {
    framework::MainLoop loop;
    lang::Ptr<audio::AudioOutput> output(new audio::AudioOutput(audio::AudioConfiguration(2, 16, 44100)));
    if (!output->startOutput()) {
        std::fprintf(stderr, "tessel video: no audio output\n");
        return 1;
    }
    // The movie finds its output through this static setting, so it is set before the movie is
    // created and cleared again only after the movie is let go.
    pf::FFmpegMovie::setAudioOutput(output.get());
    struct Watch : pf::MovieBackend::Observer {
        framework::MainLoop* loop;
        // Stays -1 until the movie reports a finish, so it also serves as "never finished" in the
        // check after the loop.
        int reason = -1;
        bool sound = false;
        std::string error;
        void movieLoadStateChanged(pf::MovieBackend* movie) override {
            // Playback starts from here and not right after prepareToPlay(), as the movie must
            // first report itself playable. The call may come again with later load states, hence
            // the `||` that keeps `sound` true once it has been.
            if (!(movie->getLoadState() & pf::MovieBackend::LOAD_STATE_PLAYABLE)) return;
            movie->play();
            // The cast holds because the one movie this observer is set on is the FFmpegMovie
            // created below.
            sound = sound || static_cast<pf::FFmpegMovie*>(movie)->playsSound();
        }
        void moviePlaybackStateChanged(pf::MovieBackend*) override {}
        void moviePlaybackDidFinish(pf::MovieBackend*, int r, const pf::MovieBackend::Error* e) override {
            reason = r;
            if (e) error = e->domain + " " + std::to_string(e->code);
            // Ends loop.run() in play(), which otherwise has no exit of its own.
            loop->quit();
        }
    } watch;
    watch.loop = &loop;
    lang::Ptr<pf::FFmpegMovie> movie(new pf::FFmpegMovie(in));
    movie->setObserver(&watch);
    movie->setInitialPlaybackTime(from);
    movie->prepareToPlay();
    uint64_t pictures = 0, last = 0;
    loop.startFrames(1, [&] {
        pf::MovieBackend::Picture p;
        // A picture stays current over several frames, so only a change of serial counts: serials
        // 5, 5, 6 on three frames add two pictures. `last` starts at 0, so a picture with serial 0
        // would not be counted.
        if (movie->currentPicture(p) && p.serial != last) {
            last = p.serial;
            ++pictures;
        }
    });
    loop.run();
    const bool sound = watch.sound;
    // What the output has queued still plays out.
    loop.quit();
    const uint64_t until = loop.nowMicros() + 500000;
    // The frame callback uses `movie` by reference, so it has to stop before the pointer is
    // cleared below.
    loop.stopFrames();
    // The callback is empty; the timer is there to fall due about when `until` is reached, so that
    // a waiting turn has something to wake it. Both use the same half second in microseconds.
    loop.addTimer(500000, [] {});
    while (loop.nowMicros() < until) loop.turn(true);
    // The observer is detached first, so that letting go of the movie cannot call back into
    // `watch`. The movie then goes before the output it plays through is unset and stopped.
    movie->setObserver(nullptr);
    movie = nullptr;
    pf::FFmpegMovie::setAudioOutput(nullptr);
    output->stopOutput();
    if (watch.reason != pf::MovieBackend::FINISH_PLAYBACK_ENDED) {
        std::fprintf(stderr, "tessel video: %s did not play: %s\n", in.c_str(), watch.error.c_str());
        return 1;
    }
    std::printf("%s: played, %llu pictures shown, %s\n", in.c_str(), static_cast<unsigned long long>(pictures),
                sound ? "with sound" : "without sound");
    return 0;
}

// The whole text must be a number: "1.5" passes, while "", "1.5s" and "-1" throw. The isfinite()
// test is needed because strtod also accepts "inf" and "nan", and a NaN would slip past `at < 0`.
// `option` serves only to name the culprit in the message.
double seconds(const std::string& text, const char* option) {
    char* end = nullptr;
    const double at = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end || !std::isfinite(at) || at < 0)
        throw std::invalid_argument(std::string(option) + " wants seconds, 0 or more");
    return at;
}

// The argument count picks the form before any option is looked at, so "play IN --from" without a
// value, being three arguments, falls through to the usage text. Status 2 means a wrong command
// line, 1 a failure while working.
int video(const std::vector<std::string>& args) {
    try {
        if ((args.size() == 2 || args.size() == 4) && args[0] == "play") {
            if (args.size() == 4 && args[2] != "--from") throw std::invalid_argument("unknown option " + args[2]);
            return play(args[1], args.size() == 4 ? seconds(args[3], "--from") : 0);
        }
        if (args.size() == 2 && args[0] == "info") return info(args[1]);
        if ((args.size() == 3 || args.size() == 5) && args[0] == "frame") {
            double at = 0;
            if (args.size() == 5) {
                if (args[3] != "--at") throw std::invalid_argument("unknown option " + args[3]);
                at = seconds(args[4], "--at");
            }
            return frame(args[1], args[2], at);
        }
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "tessel video: %s\n%s", e.what(), USAGE);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel video: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("video", "info IN | frame IN OUT.png [--at SECONDS] | play IN [--from SECONDS]",
               "print a clip's streams, write its picture at a time as PNG, or play it with its sound "
               "(the game's own player)",
               video);
