/*
 * Turns an audio file into raw PCM on disk or plays it on an audio output, as two forms of one
 * command. run chooses the form from its arguments and turns exceptions into exit code 1, while a
 * command line it cannot use gives 2. Both forms open the file through openClip, which detects the
 * format, and print that format first. decode then pulls blocks from the clip into an atomically
 * written file; play hands the clip to an output, polls it until the sound ends or the time is up,
 * and lets the queued buffers drain before it stops the output.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClipCursor.h"
#include "engine/audio/AudioFileFormat.h"
#include "engine/audio/AudioOutput.h"
#include "engine/io/FileInputStream.h"
#include "engine/io/IOException.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

const char* kUsage =
    "usage: tessel audio decode IN OUT.raw | tessel audio play [--volume V] [--seconds S] [--rate HZ] IN\n"
    "  decode  writes the PCM of a WAV, MP3 or Ogg Vorbis file (interleaved, as the file has it:\n"
    "          16-bit in host order, 8-bit unsigned) and prints its format\n"
    "  play    plays the file on the default OpenAL device (ALSOFT_DRIVERS picks the backend)\n"
    "          until it ends, or for S seconds, through an output of HZ samples per second (by\n"
    "          default the file's own rate when an output takes it, else 44100; the mixer\n"
    "          resamples)\n";

// Detection reads the same stream that the clip is built on, and it is finished before the
// AudioClip constructor is entered, because arguments are evaluated first.
lang::Ptr<audio::AudioClip> openClip(const std::string& path) {
    lang::Ptr<io::InputStream> in(new io::FileInputStream(std::filesystem::absolute(path).string()));
    return lang::Ptr<audio::AudioClip>(new audio::AudioClip(in, audio::detectAudioFormat(*in)));
}

void describe(const std::string& name, audio::AudioClip& clip) {
    std::printf("%s: %d channels, %d bits, %d Hz\n", name.c_str(), clip.getChannels(), clip.getBitsPerSample(),
                clip.getSamplesPerSecond());
}

int decode(const std::string& from, const std::string& to) {
    lang::Ptr<audio::AudioClip> clip = openClip(from);
    describe(from, *clip);
    long long total = 0;
    cli::writeFileAtomically(to, [&](const cli::ByteSink& write) {
        audio::AudioClipCursor cursor;
        std::vector<char> block(8192);
        int n;
        // One cursor serves the whole loop, and the count returned by read, not the block size,
        // decides how much is written, as a block may be filled only in part. If reads fill their
        // blocks, 20000 bytes arrive as 8192, 8192 and 3616; a result of zero or less ends the
        // loop.
        while ((n = clip->read(block.data(), int(block.size()), cursor)) > 0) {
            write(block.data(), size_t(n));
            total += n;
        }
    });
    // Reached only when the file was written without an exception; otherwise run prints the error
    // and this line does not appear.
    std::printf("%lld bytes -> %s\n", total, to.c_str());
    return 0;
}

int play(const std::string& path, float volume, double seconds, int rate) {
    lang::Ptr<audio::AudioClip> clip = openClip(path);
    describe(path, *clip);
    // What the mixer takes; anything else would play as silence.
    if ((clip->getChannels() != 1 && clip->getChannels() != 2) ||
        (clip->getBitsPerSample() != 8 && clip->getBitsPerSample() != 16)) {
        std::fprintf(stderr, "tessel audio: %s: %d channels of %d bits cannot play (1 or 2 channels of 8 or 16 bits can)\n",
                     path.c_str(), clip->getChannels(), clip->getBitsPerSample());
        return 1;
    }
    // run passes 0 when --rate was not given. A file at a rate the output supports then keeps it,
    // and others fall back to 44100; a rate given by the user is used without this test.
    if (rate <= 0) rate = audio::isSupportedSampleRate(clip->getSamplesPerSecond()) ? clip->getSamplesPerSecond() : 44100;
    // The output is opened with 16 bits even for an 8-bit clip; only the channel count and the
    // rate follow the file. The check above has already limited the channels to 1 or 2.
    audio::AudioConfiguration configuration(clip->getChannels() == 1 ? 1 : 2, 16, rate);
    lang::Ptr<audio::AudioOutput> output(new audio::AudioOutput(configuration));
    if (!output->startOutput()) {
        std::fprintf(stderr, "tessel audio: no audio device could be opened\n");
        return 1;
    }
    const int id = output->play(clip, volume, seconds > 0, 0);
    const auto start = std::chrono::steady_clock::now();
    // Uses the steady clock, so setting the system time cannot cut playback short or stretch it.
    // The final report calls it again after the drain, so the printed time includes the drain.
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // With seconds at 0 or below, the time test is always true and only the end of the sound
    // leaves the loop.
    while (output->isPlaying(id) && (seconds <= 0 || elapsed() < seconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    output->stop(id);
    // The last of the sound is in the buffers queued now: once the output has refilled as many
    // buffers as it queues, every one of them has played. Counted, not timed, so that a slow
    // machine still hears the end; the deadline only guards against a device that stalled.
    const int64_t refilled = output->getStatistics().refills + audio::AudioOutputImpl::BUFFER_COUNT;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output->getStatistics().refills < refilled && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    output->stopOutput();
    std::printf("played %.2f s\n", elapsed());
    return 0;
}

// Accepts text only if strtod used all of it: "12x" leaves end at the x and fails. Empty text
// needs its own test, because end then points at the terminator and would pass. value is
// overwritten even when the result is false, so callers must check the result first.
bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

int run(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s", kUsage);
        return 0;
    }
    try {
        if (args.size() == 3 && args[0] == "decode") return decode(args[1], args[2]);
        if (!args.empty() && args[0] == "play") {
            double volume = 1.0;
            double seconds = 0.0;
            double rate = 0.0;
            size_t i = 1;
            // Takes option and value pairs while at least two arguments remain, which leaves the
            // last one for the path. For "play --volume 0.5 a.ogg" the pair is read at i = 1, then
            // i = 3 is the last index and a.ogg is played. A break leaves i at least two short of
            // the size, so the test after the loop fails and the usage text follows.
            for (; i + 1 < args.size(); i += 2) {
                double v;
                if (!parseNumber(args[i + 1], v)) break;
                if (args[i] == "--volume")
                    volume = v;
                else if (args[i] == "--seconds")
                    seconds = v;
                else if (args[i] == "--rate" && v >= 1 && v <= 1e6 && v == double(int(v)))
                    rate = v;
                else
                    break;
            }
            if (i + 1 == args.size()) return play(args[i], float(volume), seconds, int(rate));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel audio: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}

}  // namespace

TESSEL_COMMAND("audio", "decode IN OUT.raw | play [--volume V] [--seconds S] [--rate HZ] IN",
               "decode a WAV/MP3/Ogg Vorbis file to raw PCM, or play it through OpenAL", run);
