/*
 * Draws a moving RGBA pattern, pipes it as raw frames into the ffmpeg command and, when asked,
 * patches the finished file. makeVideoClip() renders the frames, writes the tone to a temporary
 * WAV file, builds the argument list and hands it to runProgram(); a rotation is then edited into
 * the MP4. setH264PictureSize() stands apart: it rewrites the sequence headers of a stream in
 * memory, with a bit reader and writer that skip and replace single fields.
 */
#include "testing/VideoClip.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/TempDir.h"
#include "testing/WavWriter.h"

namespace testing_support {

std::vector<uint8_t> videoClipFrame(const VideoClipOptions& o, int n) {
    const int w = o.width, h = o.height;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // The same rounding as in makeVideoClip(); if the two differed, the square and the bar would
    // not end with the clip. 3 seconds at 30 fps give 90 frames.
    const int frames = std::max(1, static_cast<int>(std::lround(o.seconds * o.fps)));
    const int square = std::max(8, h / 4);
    // The square starts at the left edge and touches the right edge in the last frame: at 320x180
    // it is 45 wide, so frame 89 of 90 puts sx at 275. The max() avoids a division by zero in a
    // one-frame clip.
    const int sx = (w - square) * (n % frames) / std::max(1, frames - 1);
    const int sy = (h - square) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            // Broad diagonal stripes scrolling right: smooth enough for a lossy encoder.
            const int band = ((x + y + n * 4) / 24) % 2;
            p[0] = band ? 40 : 70;
            p[1] = band ? 90 : 130;
            p[2] = band ? 160 : 200;
            if (x >= sx && x < sx + square && y >= sy && y < sy + square) {
                p[0] = 240;
                p[1] = 200;
                p[2] = 30;
            }
            // The frame counter along the bottom.
            if (y >= h - h / 10 && x < (w * (n % frames + 1)) / frames) {
                // The bar covers (n + 1) / frames of the width: at 320 pixels and 90 frames, 3
                // pixels in frame 0 and all 320 in frame 89.
                p[0] = 220;
                p[1] = 40;
                p[2] = 40;
            }
            p[3] = 255;
        }
    }
    return rgba;
}

// Serves the child's stdin and stdout from one poll loop, so output is drained while input is
// still going in. A program that cannot be executed gives 127, one ended by a signal gives -1.
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output, size_t maxOutput) {
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the new program. If it inherited in[1], it
    // would hold its own input open and never see the end of it.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The copies made by dup2 do not carry close-on-exec, so they stay open in the new
        // program.
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stream buffers copied from the parent. makeVideoClip()
        // reads 127 as a missing command.
        _exit(127);
    }
    // The parent has to drop its copy of out[1], or read() would never report the end of the
    // output.
    close(in[0]);
    close(out[1]);
    // If the child quits before taking all its input, write() now fails with EPIPE instead of
    // ending this process. The setting is process-wide and stays after the call.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    bool inOpen = true;
    if (input.empty()) {
        close(in[1]);
        inOpen = false;
    }
    char buffer[65536];
    for (;;) {
        // poll ignores negative descriptors, so once the input is finished only the output is
        // watched.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (inOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, std::min<size_t>(input.size() - written, 1 << 16));
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written >= input.size()) {
                close(in[1]);
                inOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            // The bound is tested before appending, so output may exceed maxOutput by part of one
            // buffer. Later bytes are still read, but dropped, so the child does not stall on a
            // full pipe.
            if (output && output->size() < maxOutput) output->append(buffer, static_cast<size_t>(n));
        }
    }
    if (inOpen) close(in[1]);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The bits of one H.264 header without its emulation-prevention bytes.
class BitReader {
public:
    explicit BitReader(const std::string& bytes) : m_bytes(bytes) {}
    bool ok() const { return m_pos <= m_bytes.size() * 8; }
    size_t position() const { return m_pos; }
    // Takes the highest bit of a byte first. Past the end it returns 0 but keeps counting, which
    // makes ok() false from then on, so a caller can check once after many reads.
    unsigned bit() {
        if (m_pos >= m_bytes.size() * 8) {
            ++m_pos;
            return 0;
        }
        const unsigned b = (static_cast<uint8_t>(m_bytes[m_pos / 8]) >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return b;
    }
    unsigned bits(int n) {
        unsigned v = 0;
        while (n-- > 0) v = (v << 1) | bit();
        return v;
    }
    // Reads an Exp-Golomb number: z zeros, a 1, then z more bits, worth 2^z - 1 plus those bits.
    // For 00101, z is 2 and the last bits are 01, giving 3 + 1 = 4.
    unsigned ue() {
        int zeros = 0;
        while (bit() == 0 && ok() && zeros < 32) ++zeros;
        return ((1u << zeros) - 1) + bits(zeros);
    }

private:
    // Only a reference: the string has to outlive the reader.
    const std::string& m_bytes;
    size_t m_pos = 0;
};

// The counterpart of BitReader: fills bytes from the highest bit down and starts a new zero byte
// when the last is full.
class BitWriter {
public:
    void bit(unsigned b) {
        if (m_count % 8 == 0) m_bytes.push_back('\0');
        if (b) m_bytes.back() = static_cast<char>(static_cast<uint8_t>(m_bytes.back()) | (0x80 >> (m_count % 8)));
        ++m_count;
    }
    // Writes v + 1 in binary behind one zero fewer than it has digits. For v = 19, x is 20 (10100)
    // and n is 4, so the output is 000010100.
    void ue(unsigned v) {
        const unsigned x = v + 1;
        int n = 0;
        while ((x >> n) > 1) ++n;
        for (int i = 0; i < n; ++i) bit(0);
        for (int i = n; i >= 0; --i) bit((x >> i) & 1);
    }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
    size_t m_count = 0;
};

// Drops a 03 that follows two zero bytes: 00 00 03 01 becomes 00 00 01. Field positions are only
// right after this.
std::string unescape(const std::string& nal) {
    std::string out;
    int zeros = 0;
    for (char c : nal) {
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.push_back(c);
    }
    return out;
}

// Puts a 03 between two zero bytes and a following byte of 0 to 3, so that no start code appears
// inside the unit. This has to be redone after a rewrite, because shifted bits can form new runs
// of zeros.
std::string escape(const std::string& rbsp) {
    std::string out;
    int zeros = 0;
    for (char c : rbsp) {
        if (zeros >= 2 && static_cast<uint8_t>(c) <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.push_back(c);
    }
    return out;
}

// The sequence header (without its NAL byte) with another size; "" when it
// has parts this rewriter does not follow.
std::string resizedSequenceHeader(const std::string& escaped, int widthMbs, int heightMbs) {
    const std::string rbsp = unescape(escaped);
    BitReader r(rbsp);
    const unsigned profile = r.bits(8);
    r.bits(16);  // constraints, level
    r.ue();      // id
    // Only these profiles carry the chroma, bit depth and scaling fields. Reading them for another
    // profile would misplace every later field.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128) {
        if (r.ue() == 3) r.bit();  // chroma format, separate planes
        r.ue();
        r.ue();
        r.bit();
        if (r.bit()) return "";  // scaling matrices
    }
    r.ue();  // frame number bits
    const unsigned poc = r.ue();
    if (poc == 0) r.ue();
    // Type 1 brings a list of further fields that is not parsed here, so the header is refused.
    if (poc == 1) return "";
    r.ue();   // reference frames
    r.bit();  // gaps allowed
    // The two size fields begin here. The reads below only skip the old values; the bits before
    // are copied, new values written, and the remainder appended at its new bit offset.
    const size_t before = r.position();
    r.ue();
    r.ue();
    if (!r.ok()) return "";
    BitReader copy(rbsp);
    BitWriter w;
    for (size_t i = 0; i < before; ++i) w.bit(copy.bit());
    // Sizes are stored as counts of 16-pixel macroblocks less one: a width of 320 is 20
    // macroblocks, stored as 19.
    w.ue(static_cast<unsigned>(widthMbs - 1));
    w.ue(static_cast<unsigned>(heightMbs - 1));
    // The rest as it stands, its stop bit and padding included.
    for (size_t i = r.position(); i < rbsp.size() * 8; ++i) w.bit(r.bit());
    return escape(w.bytes());
}

}  // namespace

// Builds a second stream and swaps it in only at the end, so a false result leaves the given one
// unchanged.
bool setH264PictureSize(std::string& stream, int width, int height) {
    if (width < 16 || height < 16 || width % 16 || height % 16) return false;
    std::string out;
    bool changed = false;
    // Units between start codes (00 00 01, the three-byte form of 00 00 00 01 included).
    auto next = [&](size_t from) {
        // The explicit length is needed because the literal begins with zero bytes, where a plain
        // C string would end.
        const size_t p = stream.find(std::string("\0\0\1", 3), from);
        return p == std::string::npos ? stream.size() : p;
    };
    size_t start = next(0);
    // Bytes before the first start code are kept. Without any start code the loop is skipped and
    // the result is false.
    out.append(stream, 0, start);
    while (start < stream.size()) {
        const size_t body = start + 3;
        size_t end = next(body);
        // A four-byte start code leaves its first zero on this unit.
        size_t unitEnd = end;
        // In 00 00 00 01 the search finds the second zero, so the first would count as the end of
        // this unit. It is left out of the header rewrite and copied back behind the unit.
        if (end < stream.size() && unitEnd > body && stream[unitEnd - 1] == 0) --unitEnd;
        out.append(stream, start, 3);
        // The low five bits give the unit type, and 7 is a sequence header: 0x67 & 0x1f is 7.
        if (body < unitEnd && (static_cast<uint8_t>(stream[body]) & 0x1f) == 7) {
            const std::string resized =
                resizedSequenceHeader(stream.substr(body + 1, unitEnd - body - 1), width / 16, height / 16);
            // One header that cannot be followed gives up the whole change, even if earlier ones
            // were rewritten.
            if (resized.empty()) return false;
            out.push_back(stream[body]);
            out += resized;
            changed = true;
        } else {
            out.append(stream, body, unitEnd - body);
        }
        out.append(stream, unitEnd, end - unitEnd);
        start = end;
    }
    if (changed) stream = std::move(out);
    return changed;
}

// The matrix of the video track's header (the first 'tkhd' with a size):
// a turn of the pictures by degrees clockwise, as players read it.
static bool setMp4Rotation(std::string& mp4, int degrees) {
    // Matrix entries in 16.16 fixed point, where 0x10000 is 1.0.
    int32_t a, b, c, d;
    switch (degrees) {
        case 90: a = 0, b = 0x10000, c = -0x10000, d = 0; break;
        case 180: a = -0x10000, b = 0, c = 0, d = -0x10000; break;
        case 270: a = 0, b = -0x10000, c = 0x10000, d = 0; break;
        default: return false;
    }
    // Tracks come in any order, so the search goes on past a header whose width is zero, such as
    // that of a sound track.
    for (size_t at = mp4.find("tkhd"); at != std::string::npos; at = mp4.find("tkhd", at + 4)) {
        // After the type: version and flags, then the times (32 or 64 bits), the track, the duration.
        const size_t body = at + 4;
        if (body >= mp4.size()) break;
        const bool wide = mp4[body] == 1;
        // Version 0 takes 4 + 20 + 16 = 40 bytes before the matrix; version 1 takes 52, its two
        // times and duration being 4 bytes longer each.
        const size_t matrix = body + 4 + (wide ? 32 : 20) + 16;
        // The matrix is nine 4-byte values, followed by width and height: 44 bytes, with the width
        // at offset 36.
        if (matrix + 44 > mp4.size()) break;
        auto u32 = [&](size_t p) {
            return (uint32_t(uint8_t(mp4[p])) << 24) | (uint32_t(uint8_t(mp4[p + 1])) << 16) |
                   (uint32_t(uint8_t(mp4[p + 2])) << 8) | uint32_t(uint8_t(mp4[p + 3]));
        };
        if (u32(matrix + 36) == 0) continue;  // no width: not the pictures' track
        auto put = [&](size_t p, int32_t v) {
            const uint32_t x = static_cast<uint32_t>(v);
            mp4[p] = char(x >> 24);
            mp4[p + 1] = char(x >> 16);
            mp4[p + 2] = char(x >> 8);
            mp4[p + 3] = char(x);
        };
        // Overwrites four values in place, so no box size or offset in the file changes. Offsets 8
        // and 20, the third value of the first two rows, are left alone.
        put(matrix, a);
        put(matrix + 4, b);
        put(matrix + 12, c);
        put(matrix + 16, d);
        return true;
    }
    return false;
}

// Bad options and a failing ffmpeg give false with a reason, while trouble with the temporary
// folder or with reading and writing files throws.
bool makeVideoClip(const std::string& outPath, const VideoClipOptions& o, std::string& error) {
    if (o.width < 16 || o.height < 16 || o.width % 2 || o.height % 2 || o.fps < 1 || !(o.seconds > 0)) {
        error = "the clip wants an even size of at least 16, a rate and a length";
        return false;
    }
    // Has to live until ffmpeg has finished, since tone.wav is read from it.
    TempDir temp;
    const int frames = std::max(1, static_cast<int>(std::lround(o.seconds * o.fps)));
    std::string pictures;
    // All frames are held in memory at once: 320 x 180 x 4 bytes x 90 frames is 20,736,000 bytes.
    pictures.reserve(static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 4 * static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const std::vector<uint8_t> f = videoClipFrame(o, n);
        pictures.append(reinterpret_cast<const char*>(f.data()), f.size());
    }
    // The order of arguments matters, because ffmpeg applies options to the next file named: the
    // raw format and size belong before pipe:0, the tone's offset before its own -i, and the
    // encoder settings before outPath.
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba",
                                     "-s", std::to_string(o.width) + "x" + std::to_string(o.height),
                                     "-r", std::to_string(o.fps), "-i", "pipe:0"};
    const bool bare = o.container == "h264";
    const bool sound = o.toneHz > 0 && !bare;
    if (sound) {
        const std::string wav = temp.file("tone.wav");
        // Measured from the rounded frame count, so the tone does not outlast the pictures: 90
        // frames at 30 fps with a start at 1 leave 2 seconds.
        double toneSeconds = frames / double(o.fps) - o.toneStartSeconds;
        if (o.toneSeconds > 0) toneSeconds = std::min(toneSeconds, o.toneSeconds);
        if (!(toneSeconds > 0)) {
            error = "the tone starts after the pictures end";
            return false;
        }
        // The WAV file is stereo whatever o.channels says; -ac below converts it.
        writeFile(wav, makeWav(2, o.sampleRate, 16, sinePcm16(2, o.sampleRate, o.toneHz, toneSeconds, 0.5)));
        if (o.toneStartSeconds > 0) argv.insert(argv.end(), {"-itsoffset", std::to_string(o.toneStartSeconds)});
        argv.insert(argv.end(), {"-i", wav});
    }
    argv.insert(argv.end(), {"-map", "0:v"});
    if (sound) argv.insert(argv.end(), {"-map", "1:a", "-ac", std::to_string(std::clamp(o.channels, 1, 8))});
    const int key = o.keyInterval > 0 ? o.keyInterval : o.fps;
    argv.insert(argv.end(), {"-pix_fmt", o.pixelFormat, "-g", std::to_string(key)});
    if (o.sampleAspect != "1/1") argv.insert(argv.end(), {"-vf", "setsar=" + o.sampleAspect});
    // A minimum equal to the maximum, with scene cut detection off, keeps the encoder from placing
    // key frames between the requested ones.
    if (o.keyInterval > 0) argv.insert(argv.end(), {"-keyint_min", std::to_string(key), "-sc_threshold", "0"});
    if (o.startSeconds > 0) argv.insert(argv.end(), {"-output_ts_offset", std::to_string(o.startSeconds)});
    if (!o.container.empty() && o.codec != "h264") {
        error = "only h264 goes into another container";
        return false;
    }
    if (o.codec == "h264") {
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
        if (sound) argv.insert(argv.end(), {"-c:a", "aac", "-b:a", "96k"});
        if (o.container == "mpegts") {
            argv.insert(argv.end(), {"-f", "mpegts"});
        } else if (bare) {
            argv.insert(argv.end(), {"-f", "h264"});
        } else if (o.container.empty()) {
            if (o.indexFirst) argv.insert(argv.end(), {"-movflags", "+faststart"});
            argv.insert(argv.end(), {"-f", "mp4"});
        } else {
            error = "unknown container " + o.container + " (mpegts, h264)";
            return false;
        }
    } else if (o.codec == "mpeg4") {
        argv.insert(argv.end(), {"-c:v", "mpeg4", "-q:v", "3"});
        if (sound) argv.insert(argv.end(), {"-c:a", "aac", "-b:a", "96k"});
        if (o.indexFirst) argv.insert(argv.end(), {"-movflags", "+faststart"});
        argv.insert(argv.end(), {"-f", "mp4"});
    } else if (o.codec == "vp9") {
        argv.insert(argv.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "1M"});
        // Opus does not work at 44100 Hz, so the tone is resampled to 48000.
        if (sound) argv.insert(argv.end(), {"-c:a", "libopus", "-ar", "48000"});
        argv.insert(argv.end(), {"-f", "webm"});
    } else {
        error = "unknown codec " + o.codec + " (h264, mpeg4, vp9)";
        return false;
    }
    argv.push_back(outPath);
    const int status = runProgram(argv, pictures, nullptr);
    if (status != 0) {
        error = status == 127 ? "the ffmpeg command is missing (tools/install-deps installs it)"
                              : "ffmpeg failed with status " + std::to_string(status);
        return false;
    }
    if (o.rotation != 0) {
        std::string mp4 = readFile(outPath);
        if (!(o.codec == "h264" && o.container.empty()) || !setMp4Rotation(mp4, o.rotation)) {
            error = "the rotation is for an MP4 clip, of 90, 180 or 270 degrees";
            return false;
        }
        writeFile(outPath, mp4);
    }
    return true;
}

}  // namespace testing_support
