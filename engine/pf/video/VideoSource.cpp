/*
 * Gives a video decoder one way to read and seek in bytes that come from a local file, from memory
 * or from an http address. The file and memory kinds answer on the caller's thread. The http kind
 * starts a second thread at the first read or size call; it fetches ranges into a buffer that
 * reads copy from, with one mutex and one condition variable between them. A seek outside that
 * buffer empties it and raises a generation number, so the answer to an older request is dropped.
 * Failures reach the caller as VideoError.
 */
#include "engine/pf/video/VideoSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"
#include "engine/pf/webview/NetworkPageLoader.h"

namespace pf {

namespace {

// Owns the descriptor from a successful constructor to the destructor. m_pos mirrors the
// descriptor's own offset, so read and seek must change the two together.
class FileVideoSource : public VideoSource {
public:
    FileVideoSource(const std::string& path, int64_t maxBytes) : m_maxBytes(maxBytes) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw VideoError(VideoError::FORMAT, "Cannot open the video: " + std::string(std::strerror(errno)));
        struct stat st;
        // Directories, pipes and devices are refused. The descriptor is closed by hand here
        // because the destructor does not run when a constructor throws.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            throw VideoError(VideoError::FORMAT, "The video is not a file");
        }
        m_size = st.st_size;
    }
    ~FileVideoSource() override { ::close(m_fd); }

    int read(uint8_t* buffer, int length) override {
        checkCancelled();
        if (length <= 0) return 0;
        // The limit is judged by the position, not by the file's size, so a longer file plays up
        // to maxBytes. With a limit of 100 and a file of 150 bytes, the reads up to 100 work and
        // the next one throws; a file of exactly 100 bytes passes this test and reports its end.
        if (m_pos >= m_maxBytes && m_pos < m_size)
            throw VideoError(VideoError::FORMAT, "The video is longer than the player takes");
        // At least one byte is asked for, so that the system's own 0 reports the end. With a limit
        // of 100, position 90 and length 64 give 10; position 100 of a 100-byte file gives 1, and
        // that read returns 0.
        const size_t want = static_cast<size_t>(std::min<int64_t>(length, std::max<int64_t>(m_maxBytes - m_pos, 1)));
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, want);
            if (n >= 0) {
                m_pos += n;
                return static_cast<int>(n);
            }
            // A signal can interrupt the call before any byte arrives; the loop then makes it
            // again.
            if (errno != EINTR) throw VideoError(VideoError::FORMAT, "Cannot read the video");
        }
    }
    bool seek(int64_t offset) override {
        // lseek accepts a place past the end, so this does too; the next read there returns 0.
        if (offset < 0 || ::lseek(m_fd, offset, SEEK_SET) != offset) return false;
        m_pos = offset;
        return true;
    }
    int64_t size() override { return m_size; }
    bool seekable() const override { return true; }

private:
    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_pos = 0;
    int64_t m_maxBytes;
};

// Owns its bytes. m_pos never passes m_bytes.size(), which seek and read both keep to, so the
// subtraction in read cannot wrap around.
class MemoryVideoSource : public VideoSource {
public:
    explicit MemoryVideoSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    int read(uint8_t* buffer, int length) override {
        checkCancelled();
        // A negative length counts as 0, because as a size_t it would be huge. With 10 bytes held,
        // position 8 and length 5 give 2.
        const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    bool seek(int64_t offset) override {
        if (offset < 0 || static_cast<uint64_t>(offset) > m_bytes.size()) return false;
        m_pos = static_cast<size_t>(offset);
        return true;
    }
    int64_t size() override { return static_cast<int64_t>(m_bytes.size()); }
    bool seekable() const override { return true; }

private:
    std::string m_bytes;
    size_t m_pos = 0;
};

// Gives the value of the first header of that name, compared without regard to case, or an empty
// string. In "content-range: bytes 0-9/50" the name is 13 long, so the colon must stand at index
// 13 and the value starts at 15.
std::string rangeHeaderValue(const net::HttpResponse& response, const char* name) {
    const size_t n = std::strlen(name);
    for (const std::string& line : response.headers) {
        if (line.size() > n && strncasecmp(line.c_str(), name, n) == 0 && line[n] == ':') {
            size_t start = n + 1;
            while (start < line.size() && line[start] == ' ') ++start;
            return line.substr(start);
        }
    }
    return std::string();
}

// The total of "bytes FIRST-LAST/TOTAL"; -1 when absent or "*".
int64_t contentRangeTotal(const std::string& value, int64_t& first) {
    first = -1;
    if (value.compare(0, 6, "bytes ") != 0) return -1;
    const size_t slash = value.find('/');
    if (slash == std::string::npos) return -1;
    first = std::strtoll(value.c_str() + 6, nullptr, 10);
    const std::string total = value.substr(slash + 1);
    if (total.empty() || total[0] < '0' || total[0] > '9') return -1;
    return std::strtoll(total.c_str(), nullptr, 10);
}

// Range requests of chunkBytes each, made by a reader of its own that stays
// a number of seconds of the stream ahead of the position (bounded in
// bytes), so the decoder's thread never waits for a request it could have
// made earlier. A request that breaks is made once more from where it
// stopped; a server without ranges is read whole (up to maxWholeBytes).
class HttpVideoSource : public VideoSource {
public:
    HttpVideoSource(const std::string& url, const HttpOptions& options) : m_url(url), m_options(options) {
        WebViewBackend::Error error;
        std::string why;
        NetworkPageLoader::Options policy;
        policy.plainHttpHosts = options.plainHttpHosts;
        // The address is judged before any request is made; fetchOnce puts redirect targets
        // through the same check.
        if (!NetworkPageLoader::allows(policy, url, error, why))
            throw VideoError(VideoError::NETWORK, "Refusing the video address: " + why);
        // Keeps chunkBytes <= minAheadBytes <= maxAheadBytes. std::clamp in aheadBytes is
        // undefined when its lower bound is above the upper one.
        m_options.chunkBytes = std::max(m_options.chunkBytes, 4096);
        m_options.minAheadBytes = std::max<int64_t>(m_options.minAheadBytes, m_options.chunkBytes);
        m_options.maxAheadBytes = std::max(m_options.maxAheadBytes, m_options.minAheadBytes);
    }
    // m_stop is set under the lock, so the reader cannot test it, miss the notify and then sleep
    // for good. The cancel flag ends a request under way, and the join must finish before the
    // members the reader uses are destroyed.
    ~HttpVideoSource() override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
            m_fetchCancel->store(true);
        }
        m_wake.notify_all();
        if (m_reader.joinable()) m_reader.join();
    }

    // Copies what is held at the position, which may be less than asked, and waits only when
    // nothing is there. The tests run in a fixed order: end of the stream, bytes held, then the
    // stored error, so bytes that came before a failure are still handed out.
    int read(uint8_t* buffer, int length) override {
        checkCancelled();
        if (length <= 0) return 0;
        std::unique_lock<std::mutex> lock(m_lock);
        startReader();
        for (;;) {
            waitCancelled(lock);
            if (m_size >= 0 && m_pos >= m_size) return 0;
            const int64_t end = m_bufStart + static_cast<int64_t>(m_buf.size());
            if (m_pos >= m_bufStart && m_pos < end) {
                const int n = static_cast<int>(std::min<int64_t>(length, end - m_pos));
                std::memcpy(buffer, m_buf.data() + (m_pos - m_bufStart), static_cast<size_t>(n));
                m_pos += n;
                dropBehind();
                // The position has moved, so the reader may now be short of its lead.
                m_wake.notify_all();
                return n;
            }
            if (m_whole) return 0;  // past the end of a body read whole
            // The error stays stored and later reads at this place throw it again, until a seek
            // outside the held bytes clears it.
            if (m_error) throw VideoError(*m_error);
            // cancel only sets a flag and wakes nobody, so the wait is kept to 50 ms at a time to
            // notice it.
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    }

    bool seek(int64_t offset) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (offset < 0 || (m_size >= 0 && offset > m_size)) return false;
        if (m_whole && offset > static_cast<int64_t>(m_buf.size())) return false;
        m_pos = offset;
        // The offset just after the last held byte counts as inside, since the reader goes on from
        // there anyway. With bytes 1000 to 1999 held, a seek to 2000 keeps them, while 999 or 2001
        // starts afresh.
        if (!m_whole && (offset < m_bufStart || offset > m_bufStart + static_cast<int64_t>(m_buf.size()))) {
            // Elsewhere: the reader starts again there.
            m_buf.clear();
            m_bufStart = offset;
            m_error.reset();
            // A request under way was made for the old place; readAhead compares this number and
            // drops what it brings.
            ++m_generation;
            m_wake.notify_all();
        }
        return true;
    }
    // Waits for the reader's first answer, which may tell the size. The result is still -1 when
    // that request failed, was cancelled or left the size open.
    int64_t size() override {
        std::unique_lock<std::mutex> lock(m_lock);
        startReader();
        while (!m_answered && !m_error && !isCancelled()) m_wake.wait_for(lock, std::chrono::milliseconds(50));
        if (isCancelled()) m_fetchCancel->store(true);
        return m_size;
    }
    bool seekable() const override { return true; }
    void setByteRate(int64_t bytesPerSecond) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (bytesPerSecond > 0) m_byteRate = bytesPerSecond;
        // A new rate changes the wanted lead, so a sleeping reader has to work it out again.
        m_wake.notify_all();
    }

private:
    struct Fetched {
        std::string body;
        int64_t start = 0;
        int64_t size = -1;  // the stream's, when the answer tells
        bool whole = false;
    };

    // Under the lock: a cancel reaches the reader's request.
    void waitCancelled(std::unique_lock<std::mutex>& lock) {
        if (!isCancelled()) return;
        m_fetchCancel->store(true);
        m_wake.notify_all();
        lock.unlock();
        checkCancelled();
    }

    // Called under the lock by read and size, so whichever comes first starts the one thread.
    // Opening a source or seeking in it makes no request.
    void startReader() {
        if (m_reader.joinable()) return;
        m_reader = std::thread([this] { readAhead(); });
    }

    // With the default options, 100,000 bytes a second for 20 seconds give a lead of 2,000,000
    // bytes; 10,000 a second would give 200,000, which is raised to 1,048,576. Until a rate is
    // known the minimum holds. The cap of 1e15 keeps the conversion from double in range.
    int64_t aheadBytes() const {
        if (m_byteRate <= 0) return m_options.minAheadBytes;
        const double wanted = static_cast<double>(m_byteRate) * m_options.aheadSeconds;
        return std::clamp(static_cast<int64_t>(std::min(wanted, 1e15)), m_options.minAheadBytes, m_options.maxAheadBytes);
    }

    // What lies well behind the position goes (a read whole stays: it cannot be asked for again).
    void dropBehind() {
        if (m_whole) return;
        // Dropping goes in large steps, because each erase moves the rest of the string. With
        // chunks of 524,288 bytes keep is 262,144 and nothing goes until 786,432 bytes lie behind;
        // at 800,000 behind, 537,856 go. The part kept serves short seeks back without a request.
        const int64_t keep = std::min<int64_t>(m_options.chunkBytes, 256 * 1024);
        const int64_t behind = m_pos - m_bufStart;
        if (behind > keep + m_options.chunkBytes) {
            const int64_t drop = behind - keep;
            m_buf.erase(0, static_cast<size_t>(drop));
            m_bufStart += drop;
        }
    }

    void readAhead() {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_stop) {
            const int64_t next = m_bufStart + static_cast<int64_t>(m_buf.size());
            const bool done = m_whole || m_error || (m_size >= 0 && next >= m_size);
            // Sleeps while the lead is long enough or nothing more can be fetched. Reads, seeks, a
            // new byte rate and the destructor notify, and the conditions are then worked out
            // again.
            if (done || next - m_pos >= aheadBytes()) {
                m_wake.wait(lock);
                continue;
            }
            const uint64_t generation = m_generation;
            const int64_t known = m_size;
            // Reads go on while the request runs. They may trim the front of the buffer, but that
            // raises m_bufStart by as much as it shortens m_buf, so next is still where the buffer
            // ends.
            lock.unlock();
            Fetched f;
            std::unique_ptr<VideoError> error;
            try {
                f = fetch(next, known);
            } catch (const VideoError& e) {
                error = std::make_unique<VideoError>(e);
            }
            lock.lock();
            if (m_stop) break;
            if (generation != m_generation) continue;  // moved meanwhile: these bytes are of another place
            m_answered = true;
            if (error) {
                m_error = std::move(error);
            } else if (f.whole) {
                // A whole body starts at 0 whatever range was asked for, so it replaces the buffer
                // instead of being added to it. m_pos keeps its value and now points into the
                // body.
                m_buf = std::move(f.body);
                m_bufStart = 0;
                m_whole = true;
                m_size = static_cast<int64_t>(m_buf.size());
            } else {
                if (f.size >= 0) m_size = f.size;
                if (f.body.empty() && m_size < 0) m_size = next;
                m_buf += f.body;
            }
            m_wake.notify_all();
        }
    }

    // One range from `from`, made once more if the connection breaks (from
    // where it stopped: nothing of a broken answer is kept). On the reader's thread.
    Fetched fetch(int64_t from, int64_t known) {
        if (from >= m_options.maxBytes)
            throw VideoError(VideoError::FORMAT, "The video is longer than the player takes");
        for (int attempt = 0;; ++attempt) {
            try {
                return fetchOnce(from, known);
            } catch (const VideoError& e) {
                // Only a network failure is tried again, and once: attempt 0 may fail, attempt 1
                // passes its error on. A format error would come back the same, and a cancel must
                // not start another request.
                if (e.kind() != VideoError::NETWORK || attempt >= 1 || m_fetchCancel->load() || isCancelled()) throw;
            }
        }
    }

    Fetched fetchOnce(int64_t from, int64_t known) {
        // last is inclusive, as the Range header counts. Chunks of 524,288 from 0 give 524,287;
        // from 524,288 with a known size of 600,000 the line below lowers it to 599,999.
        int64_t last = std::min<int64_t>(from + m_options.chunkBytes, m_options.maxBytes) - 1;
        // Once the size is known no range reaches past it: some servers
        // announce the unclipped range's length and then close short.
        if (known > from) last = std::min(last, known - 1);
        net::HttpRequest request;
        request.setTimeout(m_options.timeoutMs);
        request.setCancelFlag(m_fetchCancel);
        if (!m_options.caFile.empty()) request.setCaFile(m_options.caFile);
        // A server that ignores the range sends the whole body: bounded all the same.
        request.setMaxBodySize(static_cast<uint64_t>(
            std::max<int64_t>(m_options.chunkBytes, std::min(m_options.maxBytes, m_options.maxWholeBytes))));
        NetworkPageLoader::Options policy;
        policy.plainHttpHosts = m_options.plainHttpHosts;
        request.setRedirectCheck([policy](const std::string& target) {
            WebViewBackend::Error error;
            std::string why;
            return NetworkPageLoader::allows(policy, target, error, why);
        });
        request.setHeader("Range: bytes=" + std::to_string(from) + "-" + std::to_string(last));
        net::HttpResponse response;
        try {
            response = request.executeGet(m_url);
        } catch (const std::exception& e) {
            // A cancelled transfer can end in an exception too, so the flags are looked at before
            // the failure is put down to the network.
            if (isCancelled() || m_fetchCancel->load()) throw VideoError(VideoError::CANCELLED, "The video was closed");
            // The answer refused for its size: the stream, not the network.
            if (std::strstr(e.what(), "HTTP response body exceeds"))
                throw VideoError(VideoError::FORMAT, "The video is longer than the player takes");
            throw VideoError(VideoError::NETWORK, std::string("The video did not arrive: ") + e.what());
        }
        if (isCancelled()) throw VideoError(VideoError::CANCELLED, "The video was closed");
        Fetched f;
        f.start = from;
        // A range answered with 200 and its Content-Range is still a range.
        const bool ranged = response.status == 206 ||
                            (response.status == 200 && !rangeHeaderValue(response, "Content-Range").empty());
        if (ranged) {
            int64_t first = -1;
            const int64_t total = contentRangeTotal(rangeHeaderValue(response, "Content-Range"), first);
            // The body is appended at from, so bytes that start elsewhere would shift everything
            // after them.
            if (first != from) throw VideoError(VideoError::NETWORK, "The video server sent another range");
            const size_t asked = static_cast<size_t>(last - from + 1);
            if (response.body.size() > asked)
                throw VideoError(VideoError::NETWORK, "The video server sent more than was asked");
            const int64_t end = from + static_cast<int64_t>(response.body.size());
            // Some servers give the range's own end as the total: a full
            // chunk ending exactly there says nothing about the size.
            if (total >= 0 && !(total == last + 1 && response.body.size() == asked)) {
                // Nothing where the stream was said to go on: it is cut short.
                if (response.body.empty() && from < total)
                    throw VideoError(VideoError::NETWORK, "The video server sent less than it announced");
                f.size = total;
            } else if (response.body.size() < asked) {
                // A short answer without a usable total marks the end: 1,000 bytes for a request
                // of 4,096 from 8,192 give a size of 9,192.
                f.size = end;
            }
            f.body = std::move(response.body);
            if (f.body.empty() && f.size < 0) f.size = from;
        } else if (response.status == 200) {
            f.body = std::move(response.body);
            f.start = 0;
            f.whole = true;
        } else if (response.status == 416) {
            // 416 says that the range lies past the end. If an earlier answer put the size beyond
            // from, the two contradict each other; otherwise the stream ends at from.
            if (known > from) throw VideoError(VideoError::NETWORK, "The video server sent less than it announced");
            f.size = from;
        } else {
            throw VideoError(VideoError::NETWORK, "The video server answered " + std::to_string(response.status));
        }
        return f;
    }

    const std::string m_url;
    HttpOptions m_options;
    // The reader's requests stop on it: set on a cancel, and when the source goes.
    const std::shared_ptr<std::atomic<bool>> m_fetchCancel = std::make_shared<std::atomic<bool>>(false);
    // Guards the buffer, position, size, rate, flags and error below, which the decoder's thread
    // and the reader share.
    std::mutex m_lock;
    // Serves both directions, bytes for a waiting read and room for a waiting reader, so it is
    // signalled with notify_all.
    std::condition_variable m_wake;
    std::thread m_reader;
    bool m_stop = false;
    // The bytes held: m_buf from m_bufStart on; the decoder's position.
    std::string m_buf;
    int64_t m_bufStart = 0;
    int64_t m_pos = 0;
    int64_t m_size = -1;
    int64_t m_byteRate = 0;
    bool m_whole = false;
    bool m_answered = false;
    uint64_t m_generation = 0;
    // What stopped the reader where the bytes held end.
    std::unique_ptr<VideoError> m_error;
};

}  // namespace

std::unique_ptr<VideoSource> VideoSource::openFile(const std::string& path, int64_t maxBytes) {
    return std::make_unique<FileVideoSource>(path, maxBytes);
}

std::unique_ptr<VideoSource> VideoSource::openHttp(const std::string& url, const HttpOptions& options) {
    return std::make_unique<HttpVideoSource>(url, options);
}

std::unique_ptr<VideoSource> VideoSource::openMemory(std::string bytes) {
    return std::make_unique<MemoryVideoSource>(std::move(bytes));
}

// One object for the whole process, made at the first call. An http source copies its options when
// it is built, so a change made here reaches only sources opened later.
VideoSource::HttpOptions& VideoSource::defaultHttpOptions() {
    static HttpOptions options;
    return options;
}

}  // namespace pf
