/*
 * Builds sound files for the audio tests and measures the PCM that comes back. encodeVorbis makes
 * packets, pageList lays them out as Ogg pages, and the file makers join or interleave those
 * pages. Reference PCM comes from libvorbisfile or from mpg123, which is started through
 * runProgram, as are lame and the command-line player. findTone and findSoundingTone reduce PCM to
 * a length, a frequency and a level, so that sounds can be compared without matching samples.
 */
#include "AudioFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ogg/ogg.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "engine/audio/AudioClipCursor.h"
#include "engine/audio/AudioReader.h"
#include "engine/io/ByteArrayInputStream.h"
#include "testing/Cli.h"
#include "testing/TempDir.h"

namespace audio_fixtures {

namespace {

Packet copyPacket(const ogg_packet& op) {
    Packet p;
    // The bytes are copied because the encoder owns the packet's memory and reuses it for later
    // packets.
    p.data.assign(reinterpret_cast<const char*>(op.packet), size_t(op.bytes));
    p.granule = op.granulepos;
    p.number = op.packetno;
    p.bos = op.b_o_s != 0;
    p.eos = op.e_o_s != 0;
    return p;
}

ogg_packet view(const Packet& p) {
    ogg_packet op{};
    // Borrows the bytes of p, which must outlive the result. The const_cast does no harm here, as
    // ogg_stream_packetin copies the data and does not write to it.
    op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(p.data.data()));
    op.bytes = long(p.data.size());
    op.b_o_s = p.bos;
    op.e_o_s = p.eos;
    op.granulepos = p.granule;
    op.packetno = p.number;
    return op;
}

void append(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

// Pages of one stream, each as its own string.
std::vector<std::string> pageList(const std::vector<Packet>& packets, int serial, size_t headerCount) {
    std::vector<std::string> pages;
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page page;
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet op = view(packets[i]);
        ogg_stream_packetin(&os, &op);
        // The first header alone on the first page; the other headers end a page before audio.
        if (i == 0 || i + 1 == headerCount) {
            // Flushing forces a page out however little it holds, which pageout would not do.
            while (ogg_stream_flush(&os, &page)) {
                pages.emplace_back();
                append(pages.back(), page);
            }
            continue;
        }
        // Pages are closed at about 1000 body bytes rather than at libogg's larger default, so
        // that even a short sound spreads over several pages.
        while (ogg_stream_pageout_fill(&os, &page, 1000)) {
            pages.emplace_back();
            append(pages.back(), page);
        }
    }
    // Writes out what never reached the fill size, which includes the end of the stream.
    while (ogg_stream_flush(&os, &page)) {
        pages.emplace_back();
        append(pages.back(), page);
    }
    ogg_stream_clear(&os);
    return pages;
}

}  // namespace

std::vector<Packet> encodeVorbis(int channels, int rate, double seconds, double frequency, double amplitude) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    std::vector<Packet> packets;
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    // The three headers must come first and in this order, since a decoder takes them as
    // identification, comment and setup.
    packets.push_back(copyPacket(h0));
    packets.push_back(copyPacket(h1));
    packets.push_back(copyPacket(h2));
    const long frames = std::lround(seconds * rate);
    long done = 0;
    auto drain = [&] {
        ogg_packet op;
        // One block goes in at a time, and the bitrate layer may give no packet for it or more
        // than one, hence the inner loop.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) packets.push_back(copyPacket(op));
        }
    };
    while (done < frames) {
        // 0.4 seconds at 16000 Hz are 6400 frames: six blocks of 1024 and a last one of 256.
        const int n = int(std::min<long>(1024, frames - done));
        float** buffer = vorbis_analysis_buffer(&vd, n);
        for (int i = 0; i < n; ++i) {
            // The phase comes from the overall frame number, so the sine runs on without a break
            // from one block to the next. All channels carry the same wave.
            const float v = float(amplitude * std::sin(2.0 * M_PI * frequency * double(done + i) / rate));
            for (int c = 0; c < channels; ++c) buffer[c][i] = v;
        }
        vorbis_analysis_wrote(&vd, n);
        done += n;
        drain();
    }
    // Writing 0 frames tells the encoder that the sound is over; the drain that follows collects
    // the remaining packets, the last of them marked as the end of the stream.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    // Cleared in the reverse order of set-up, because the block refers to the DSP state and that
    // to the info.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return packets;
}

std::string pagesOf(const std::vector<Packet>& packets, int serial) {
    std::string out;
    for (const std::string& p : pageList(packets, serial, 3)) out += p;
    return out;
}

std::string makeOgg(int channels, int rate, double seconds, double frequency, double amplitude, int serial) {
    return pagesOf(encodeVorbis(channels, rate, seconds, frequency, amplitude), serial);
}

namespace {

// Every beginning page first (a's, then b's), then the other pages of both streams interleaved.
std::string interleave(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Neither list may be empty. pageList puts the first packet alone on its page, so element 0 is
    // the whole beginning of its stream.
    std::string out = a[0] + b[0];
    size_t i = 1, j = 1;
    while (i < a.size() || j < b.size()) {
        // The pages alternate while both lists last; then the rest of the longer one follows.
        if (i < a.size()) out += a[i++];
        if (j < b.size()) out += b[j++];
    }
    return out;
}

}  // namespace

std::string makeMultiplexedOgg(const std::vector<Packet>& vorbis, int vorbisSerial, int otherSerial) {
    std::vector<Packet> other;
    for (int i = 0; i < 40; ++i) {
        Packet p;
        // The packets after the first are 301 to 339 bytes long.
        p.data = i == 0 ? std::string("\x80" "other-codec header") : std::string(300 + i, char('a' + i % 26));
        p.bos = i == 0;
        p.eos = i == 39;
        p.number = i;
        p.granule = i;
        other.push_back(p);
    }
    // The other codec's beginning page comes first, so a decoder has to pass over it to find the
    // Vorbis stream. Its header count is 1, as it has a single header packet.
    return interleave(pageList(other, otherSerial, 1), pageList(vorbis, vorbisSerial, 3));
}

std::string makeTwoVorbisOgg(const std::vector<Packet>& first, int firstSerial, const std::vector<Packet>& second,
                             int secondSerial) {
    return interleave(pageList(first, firstSerial, 3), pageList(second, secondSerial, 3));
}

std::string beginningPages(size_t bytes, const std::string& packet) {
    std::string out;
    // Each page begins a stream of its own, with serial numbers from 1 up. Whole pages are added
    // until the size is reached, so the result may be longer than asked: with pages of 58 bytes, a
    // request for 100 gives 116.
    for (int serial = 1; out.size() < bytes; ++serial) {
        Packet p;
        p.data = packet;
        p.bos = true;
        for (const std::string& page : pageList({p}, serial, 1)) out += page;
    }
    return out;
}

std::vector<size_t> pageOffsets(const std::string& ogg) {
    std::vector<size_t> offsets;
    size_t at = 0;
    // Searches for the capture pattern that opens an Ogg page, without parsing the pages.
    while ((at = ogg.find("OggS", at)) != std::string::npos) {
        offsets.push_back(at);
        at += 4;
    }
    return offsets;
}

int64_t lastCompleteGranule(const std::string& ogg) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes into the sync state at once, so a result of 0 from pageout below means
    // that no complete page is left.
    char* buffer = ogg_sync_buffer(&sync, long(ogg.size()));
    std::memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, long(ogg.size()));
    ogg_page page;
    // A granule position of -1 marks a page on which no packet ends; such pages leave the last
    // real position standing. The result stays -1 when no page has one.
    int64_t granule = -1;
    int r;
    while ((r = ogg_sync_pageout(&sync, &page)) != 0)
        if (r > 0 && ogg_page_granulepos(&page) >= 0) granule = ogg_page_granulepos(&page);
    ogg_sync_clear(&sync);
    return granule;
}

std::string vorbisfileDecode(const std::string& path) {
    // As a stream: a chain then plays link after link (opened as seekable, this libvorbisfile
    // loses the first link of a chain).
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("fopen " + path);
    OggVorbis_File vf;
    if (ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_STREAMONLY) != 0) {
        // When opening fails the file still belongs to the caller; after success ov_clear closes
        // it.
        std::fclose(file);
        throw std::runtime_error("ov_open_callbacks " + path);
    }
    std::string pcm;
    // The arguments 0, 2 and 1 given to ov_read below ask for little-endian, two-byte, signed
    // samples, the layout OggDecoder produces on a little-endian host.
    char buffer[4096];
    int section = 0;
    long n;
    // OV_HOLE reports a gap or a link boundary, and decoding goes on.
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0 || n == OV_HOLE)
        if (n > 0) pcm.append(buffer, size_t(n));
    ov_clear(&vf);  // closes the file
    return pcm;
}

// Gives the program's exit status, or -1 when it could not be started as a process or was ended by
// a signal. Status 126 also stands for an output file that cannot be opened and 127 for a program
// that cannot be executed. Standard error is discarded, and so is standard output when outPath is
// empty.
int runProgram(const std::vector<std::string>& argv, const std::string& outPath,
               const std::vector<std::string>& environment) {
    // Empties the stdio buffers so that the child does not inherit a copy of pending output.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        if (!outPath.empty()) {
            const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) _exit(126);
            dup2(fd, 1);
        } else if (devnull >= 0) {
            dup2(devnull, 1);
        }
        // putenv keeps the pointer it is given, so each string needs memory of its own that lasts
        // until the exec.
        for (const std::string& e : environment) putenv(strdup(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when execvp fails; _exit ends the child without running the exit handlers it
        // shares with the test process.
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool lameEncode(const std::string& wavPath, const std::string& mp3Path, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wavPath);
    argv.push_back(mp3Path);
    // Also false when lame is not installed, since runProgram then gives 127.
    return runProgram(argv) == 0;
}

std::string mpg123Decode(const std::string& path) {
    testing_support::TempDir dir;
    const std::string out = dir.file("pcm.raw");
    // With -s the samples go to standard output, which runProgram sends to the file.
    if (runProgram({"mpg123", "-q", "-s", path}, out) != 0) throw std::runtime_error("mpg123 -s " + path);
    return testing_support::readFile(out);
}

lang::Ptr<audio::AudioClip> clipOf(const std::string& bytes, int format) {
    lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
    return lang::Ptr<audio::AudioClip>(new audio::AudioClip(in, format));
}

std::string openError(const std::string& bytes, int format) {
    try {
        lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
        audio::AudioReader reader(in, format);
        // An empty string means that the reader opened the data; otherwise the result is the text
        // of the exception.
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string readAll(audio::AudioClip& clip, int block) {
    // Starts from a new cursor, so the result does not depend on earlier reads of the clip; block
    // sets the size of each request.
    audio::AudioClipCursor cursor;
    std::string out;
    std::string buffer(size_t(block), '\0');
    int n;
    while ((n = clip.read(buffer.data(), block, cursor)) > 0) out.append(buffer.data(), size_t(n));
    return out;
}

std::vector<int16_t> samplesOf(const std::string& bytes) {
    // Two bytes make a sample in host order; an odd last byte is left out.
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

int maxDifference(const std::string& a, const std::string& b) {
    // Strings of unequal length have no sample-by-sample difference and give -1.
    if (a.size() != b.size()) return -1;
    std::vector<int16_t> x = samplesOf(a), y = samplesOf(b);
    int worst = 0;
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(int(x[i]) - int(y[i])));
    return worst;
}

Tone findTone(const std::vector<int16_t>& s, int channels, int channel, int rate, int threshold) {
    const long frames = long(s.size()) / channels;
    long first = -1, last = -1;
    for (long i = 0; i < frames; ++i) {
        // The tone reaches from the first to the last sample at or above the threshold; quieter
        // samples in between belong to it.
        if (std::abs(int(s[size_t(i * channels + channel)])) >= threshold) {
            if (first < 0) first = i;
            last = i;
        }
    }
    Tone t;
    // Silence gives a default Tone.
    if (first < 0) return t;
    long crossings = 0;
    double energy = 0;
    for (long i = first + 1; i <= last; ++i) {
        const int a = s[size_t((i - 1) * channels + channel)], b = s[size_t(i * channels + channel)];
        if ((a < 0) != (b < 0)) ++crossings;
        energy += double(b) * b;
    }
    t.frames = last - first + 1;
    // A sine crosses zero twice in each period: 264 crossings in 0.3 seconds make 264 / 2 / 0.3 =
    // 440 Hz. Gaps inside the tone would lower the figure, which findSoundingTone avoids.
    t.frequency = crossings / 2.0 / (double(t.frames) / rate);
    t.rms = std::sqrt(energy / double(t.frames));
    return t;
}

Tone findSoundingTone(const std::vector<int16_t>& s, int channels, int channel, int rate, int threshold) {
    // Windows last about 5 ms, 220 frames at 44100 Hz; frames after the last full window are not
    // looked at.
    const long window = std::max(1, rate / 200), windows = long(s.size()) / channels / window;
    // A crossing goes from below -h to above h or back: the output's dither around zero at the
    // edges of the sound is no crossing. The frequency comes from the time between the first and
    // the last crossing of each run of sounding windows, so windows cut by a gap do not count.
    const int h = threshold / 10;
    Tone t;
    double halfPeriods = 0, crossingTime = 0, energy = 0;
    long runFirst = -1, runLast = -1, runCrossings = 0;
    int sign = 0;
    auto endRun = [&] {
        if (runCrossings > 1) {
            // n crossings enclose n - 1 half periods: 45 crossings over 0.05 seconds give 44 / 2 /
            // 0.05 = 440 Hz. A run with a single crossing spans no time and is left out.
            halfPeriods += double(runCrossings - 1);
            crossingTime += double(runLast - runFirst) / rate;
        }
        runFirst = runLast = -1;
        runCrossings = 0;
        // Forgets the sign, so that the wave before a gap and the wave after it do not make a
        // crossing between them.
        sign = 0;
    };
    for (long w = 0; w < windows; ++w) {
        int peak = 0;
        for (long i = w * window; i < (w + 1) * window; ++i)
            peak = std::max(peak, std::abs(int(s[size_t(i * channels + channel)])));
        if (peak < threshold) {
            endRun();
            continue;
        }
        t.frames += window;
        for (long i = w * window; i < (w + 1) * window; ++i) {
            const int b = s[size_t(i * channels + channel)];
            energy += double(b) * b;
            // With a threshold of 1000, h is 100, and samples from -99 to 99 count as neither
            // side; the last clear sign then stays in force.
            const int now = b >= h ? 1 : b <= -h ? -1 : 0;
            if (now != 0 && sign != 0 && now != sign) {
                if (runFirst < 0) runFirst = i;
                runLast = i;
                ++runCrossings;
            }
            if (now != 0) sign = now;
        }
    }
    // Sound that lasts to the end has no quiet window after it to close its run.
    endRun();
    if (t.frames == 0) return t;
    t.frequency = crossingTime > 0 ? halfPeriods / 2.0 / crossingTime : 0;
    t.rms = std::sqrt(energy / double(t.frames));
    return t;
}

std::vector<int16_t> playThroughWaveBackend(const std::vector<std::string>& args, const std::string& folder,
                                            int& status) {
    const std::string conf = folder + "/alsoft.conf", out = folder + "/out.wav";
    // OpenAL Soft's wave driver writes what would be played to a file, here as 16-bit stereo at
    // 44100 Hz whatever the format of the clip.
    testing_support::writeFile(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                     "frequency = 44100\n[wave]\nfile = " + out + "\n");
    std::vector<std::string> argv = {testing_support::tesselCliPath(), "audio", "play"};
    argv.insert(argv.end(), args.begin(), args.end());
    status = runProgram(argv, folder + "/stdout", {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf});
    // An empty result goes with a failed run; status tells the caller which exit code it was.
    if (status != 0) return {};
    const std::string written = testing_support::readFile(out);
    const size_t data = written.find("data");
    if (data == std::string::npos) return {};
    // Skips the chunk's four-byte name and four-byte size and takes the rest of the file as
    // samples.
    return samplesOf(written.substr(data + 8));
}

}  // namespace audio_fixtures
