#include "engine/pf/video/VideoSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"
#include "engine/pf/webview/NetworkPageLoader.h"

namespace pf {

namespace {

class FileVideoSource : public VideoSource {
public:
    FileVideoSource(const std::string& path, int64_t maxBytes) : m_maxBytes(maxBytes) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw VideoError(VideoError::FORMAT, "Cannot open the video: " + std::string(std::strerror(errno)));
        struct stat st;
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
        if (m_pos >= m_maxBytes && m_pos < m_size)
            throw VideoError(VideoError::FORMAT, "The video is longer than the player takes");
        const size_t want = static_cast<size_t>(std::min<int64_t>(length, std::max<int64_t>(m_maxBytes - m_pos, 1)));
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, want);
            if (n >= 0) {
                m_pos += n;
                return static_cast<int>(n);
            }
            if (errno != EINTR) throw VideoError(VideoError::FORMAT, "Cannot read the video");
        }
    }
    bool seek(int64_t offset) override {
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

class MemoryVideoSource : public VideoSource {
public:
    explicit MemoryVideoSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    int read(uint8_t* buffer, int length) override {
        checkCancelled();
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

// Range requests of chunkBytes each; the last chunk stays in memory, so
// memory is bounded by one chunk (or maxWholeBytes for a server without ranges).
class HttpVideoSource : public VideoSource {
public:
    HttpVideoSource(const std::string& url, const HttpOptions& options) : m_url(url), m_options(options) {
        WebViewBackend::Error error;
        std::string why;
        NetworkPageLoader::Options policy;
        policy.plainHttpHosts = options.plainHttpHosts;
        if (!NetworkPageLoader::allows(policy, url, error, why))
            throw VideoError(VideoError::NETWORK, "Refusing the video address: " + why);
        m_options.chunkBytes = std::max(m_options.chunkBytes, 4096);
    }

    int read(uint8_t* buffer, int length) override {
        checkCancelled();
        if (length <= 0) return 0;
        if (m_size >= 0 && m_pos >= m_size) return 0;
        if (m_pos < m_chunkStart || m_pos >= m_chunkStart + static_cast<int64_t>(m_chunk.size())) {
            if (m_whole) return 0;  // past the end of a body read whole
            fetch(m_pos);
            if (m_pos >= m_chunkStart + static_cast<int64_t>(m_chunk.size())) return 0;
        }
        const int64_t offset = m_pos - m_chunkStart;
        const int n = static_cast<int>(std::min<int64_t>(length, static_cast<int64_t>(m_chunk.size()) - offset));
        std::memcpy(buffer, m_chunk.data() + offset, static_cast<size_t>(n));
        m_pos += n;
        return n;
    }

    bool seek(int64_t offset) override {
        if (offset < 0 || (m_size >= 0 && offset > m_size)) return false;
        if (m_whole && offset > static_cast<int64_t>(m_chunk.size())) return false;
        m_pos = offset;
        return true;
    }
    int64_t size() override {
        if (m_size < 0 && !m_fetched) {
            try {
                fetch(m_pos);
            } catch (const VideoError&) {
                return -1;
            }
        }
        return m_size;
    }
    bool seekable() const override { return true; }

private:
    void fetch(int64_t from) {
        m_fetched = true;
        if (from >= m_options.maxBytes)
            throw VideoError(VideoError::FORMAT, "The video is longer than the player takes");
        int64_t last = std::min<int64_t>(from + m_options.chunkBytes, m_options.maxBytes) - 1;
        // Once the size is known no range reaches past it: some servers
        // announce the unclipped range's length and then close short.
        if (m_size > from) last = std::min(last, m_size - 1);
        net::HttpRequest request;
        request.setTimeout(m_options.timeoutMs);
        request.setCancelFlag(m_cancelled);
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
            checkCancelled();
            throw VideoError(VideoError::NETWORK, std::string("The video did not arrive: ") + e.what());
        }
        checkCancelled();
        // A range answered with 200 and its Content-Range is still a range.
        const bool ranged = response.status == 206 ||
                            (response.status == 200 && !rangeHeaderValue(response, "Content-Range").empty());
        if (ranged) {
            int64_t first = -1;
            const int64_t total = contentRangeTotal(rangeHeaderValue(response, "Content-Range"), first);
            if (first != from) throw VideoError(VideoError::NETWORK, "The video server sent another range");
            const size_t asked = static_cast<size_t>(last - from + 1);
            if (response.body.size() > asked)
                throw VideoError(VideoError::NETWORK, "The video server sent more than was asked");
            // Some servers give the range's own end as the total: a full
            // chunk ending exactly there says nothing about the size.
            if (total >= 0 && !(total == last + 1 && response.body.size() == asked))
                m_size = total;
            else if (response.body.size() < asked)
                m_size = from + static_cast<int64_t>(response.body.size());
            m_chunk = std::move(response.body);
            m_chunkStart = from;
            if (m_chunk.empty()) m_size = from;
        } else if (response.status == 200) {
            m_chunk = std::move(response.body);
            m_chunkStart = 0;
            m_whole = true;
            m_size = static_cast<int64_t>(m_chunk.size());
        } else if (response.status == 416) {
            m_chunk.clear();
            m_chunkStart = from;
            m_size = from;
        } else {
            throw VideoError(VideoError::NETWORK, "The video server answered " + std::to_string(response.status));
        }
    }

    std::string m_url;
    HttpOptions m_options;
    std::string m_chunk;
    int64_t m_chunkStart = 0;
    int64_t m_pos = 0;
    int64_t m_size = -1;
    bool m_whole = false;
    bool m_fetched = false;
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

VideoSource::HttpOptions& VideoSource::defaultHttpOptions() {
    static HttpOptions options;
    return options;
}

}  // namespace pf
