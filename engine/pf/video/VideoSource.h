#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pf {

// Why a video could not be read: the network failed (a transport error, a
// time-out, a bad answer) or the bytes are no playable video.
class VideoError : public std::runtime_error {
public:
    enum Kind { NETWORK, FORMAT, CANCELLED };
    VideoError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The bytes of one video, read forward with seeks, on the decoder's thread.
// Reads block until bytes arrive (the demuxer cannot wait otherwise), end
// with 0 at the true end, and throw VideoError. cancel may come from any
// thread and makes the current and every later read throw CANCELLED.
class VideoSource {
public:
    // The most bytes any source hands out: an endless or lying stream ends
    // with an error, not with unbounded reading.
    static constexpr int64_t DEFAULT_MAX_BYTES = int64_t(256) << 20;
    static constexpr int64_t DEFAULT_MAX_WHOLE_BYTES = int64_t(16) << 20;

    virtual ~VideoSource() = default;
    virtual int read(uint8_t* buffer, int length) = 0;
    // False when the source cannot go there (a stream without ranges).
    virtual bool seek(int64_t offset) = 0;
    // -1 while unknown.
    virtual int64_t size() = 0;
    virtual bool seekable() const = 0;
    // The stream's bytes per second of play, once the decoder knows it (a
    // source that reads ahead sizes its reading in seconds).
    virtual void setByteRate(int64_t) {}
    void cancel() { m_cancelled->store(true); }
    bool isCancelled() const { return m_cancelled->load(); }
    // Cancels through its owner's flag from now on, so the owner can cancel
    // before the source exists and while a decoder opens on it. Call on the
    // reading thread before the first read; a flag already set cancels it.
    void shareCancelFlag(std::shared_ptr<std::atomic<bool>> flag) {
        if (flag) m_cancelled = std::move(flag);
    }

    // A local file (a path, or a "file:" URL already resolved to one); a read
    // past maxBytes throws FORMAT, as a file that long is no clip to play.
    static std::unique_ptr<VideoSource> openFile(const std::string& path, int64_t maxBytes = DEFAULT_MAX_BYTES);
    struct HttpOptions {
        // Each request, from its start to its last byte.
        int timeoutMs = 10000;
        // Bytes asked for per range request.
        int chunkBytes = 512 * 1024;
        // Read ahead of the position: seconds of the stream, within these bytes.
        double aheadSeconds = 20;
        int64_t minAheadBytes = int64_t(1) << 20;
        int64_t maxAheadBytes = int64_t(16) << 20;
        int64_t maxBytes = DEFAULT_MAX_BYTES;
        // A server that ignores ranges sends its whole body, which is held in
        // memory: an endless one ends here, well before maxBytes.
        int64_t maxWholeBytes = DEFAULT_MAX_WHOLE_BYTES;
        // Hosts besides loopback that plain http may reach (the cloud's).
        std::vector<std::string> plainHttpHosts;
        std::string caFile;
    };
    // An http or https address read with range requests through our HTTP
    // client, ahead of the reads on a thread of its own; a server without
    // ranges is read whole (up to maxWholeBytes).
    // Throws VideoError NETWORK for a refused address.
    static std::unique_ptr<VideoSource> openHttp(const std::string& url, const HttpOptions& options);
    // Bytes in memory (fuzzing, tests).
    static std::unique_ptr<VideoSource> openMemory(std::string bytes);

    // The process-wide options for http sources that players open.
    static HttpOptions& defaultHttpOptions();

protected:
    void checkCancelled() const {
        if (isCancelled()) throw VideoError(VideoError::CANCELLED, "The video was closed");
    }

    // Shared with the HTTP client, which stops a transfer on it.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace pf
