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
    const int frames = std::max(1, static_cast<int>(std::lround(o.seconds * o.fps)));
    const int square = std::max(8, h / 4);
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
                p[0] = 220;
                p[1] = 40;
                p[2] = 40;
            }
            p[3] = 255;
        }
    }
    return rgba;
}

int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output, size_t maxOutput) {
    int in[2], out[2];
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
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    bool inOpen = true;
    if (input.empty()) {
        close(in[1]);
        inOpen = false;
    }
    char buffer[65536];
    for (;;) {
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

bool makeVideoClip(const std::string& outPath, const VideoClipOptions& o, std::string& error) {
    if (o.width < 16 || o.height < 16 || o.width % 2 || o.height % 2 || o.fps < 1 || !(o.seconds > 0)) {
        error = "the clip wants an even size of at least 16, a rate and a length";
        return false;
    }
    TempDir temp;
    const int frames = std::max(1, static_cast<int>(std::lround(o.seconds * o.fps)));
    std::string pictures;
    pictures.reserve(static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 4 * static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const std::vector<uint8_t> f = videoClipFrame(o, n);
        pictures.append(reinterpret_cast<const char*>(f.data()), f.size());
    }
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba",
                                     "-s", std::to_string(o.width) + "x" + std::to_string(o.height),
                                     "-r", std::to_string(o.fps), "-i", "pipe:0"};
    if (o.toneHz > 0) {
        const std::string wav = temp.file("tone.wav");
        double toneSeconds = frames / double(o.fps);
        if (o.toneSeconds > 0) toneSeconds = std::min(toneSeconds, o.toneSeconds);
        writeFile(wav, makeWav(2, o.sampleRate, 16, sinePcm16(2, o.sampleRate, o.toneHz, toneSeconds, 0.5)));
        argv.insert(argv.end(), {"-i", wav});
    }
    argv.insert(argv.end(), {"-map", "0:v"});
    if (o.toneHz > 0) argv.insert(argv.end(), {"-map", "1:a"});
    argv.insert(argv.end(), {"-pix_fmt", "yuv420p", "-g", std::to_string(o.fps)});
    if (o.codec == "h264") {
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
        if (o.toneHz > 0) argv.insert(argv.end(), {"-c:a", "aac", "-b:a", "96k"});
        if (o.indexFirst) argv.insert(argv.end(), {"-movflags", "+faststart"});
        argv.insert(argv.end(), {"-f", "mp4"});
    } else if (o.codec == "mpeg4") {
        argv.insert(argv.end(), {"-c:v", "mpeg4", "-q:v", "3"});
        if (o.toneHz > 0) argv.insert(argv.end(), {"-c:a", "aac", "-b:a", "96k"});
        if (o.indexFirst) argv.insert(argv.end(), {"-movflags", "+faststart"});
        argv.insert(argv.end(), {"-f", "mp4"});
    } else if (o.codec == "vp9") {
        argv.insert(argv.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "1M"});
        if (o.toneHz > 0) argv.insert(argv.end(), {"-c:a", "libopus", "-ar", "48000"});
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
    return true;
}

}  // namespace testing_support
