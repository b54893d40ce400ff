#pragma once

#include <string>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/InputStream.h"

namespace net {

class HttpRequest;

// An input stream over a document downloaded whole by one GET. Only a 200
// answer makes a stream; its name is the URL.
class HttpFileInputStream : public io::InputStream {
public:
    // Throws net::HttpRequestException for a transport failure or any
    // status but 200.
    explicit HttpFileInputStream(const std::string& url);
    // The same through a request the caller set up (time-out, headers, CA file).
    HttpFileInputStream(const std::string& url, HttpRequest& request);

    int read(void* buffer, int length) override;
    int skip(int count) override;
    bool seek(int offset, int whence) override;
    int available() override;
    std::string toString() override;

private:
    void download(HttpRequest& request);

    io::ByteArrayInputStream m_data;
    std::string m_url;
};

}  // namespace net

namespace io {
// The stream is also known under the file layer's namespace.
using HttpFileInputStream = net::HttpFileInputStream;
}  // namespace io
