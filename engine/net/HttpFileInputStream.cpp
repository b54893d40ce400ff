/*
 * Downloads the whole document during construction and then serves every read, skip and seek from
 * memory. A constructed stream therefore needs no connection, and transport errors can only show
 * up in the constructor.
 */
#include "engine/net/HttpFileInputStream.h"

#include <climits>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/HttpRequestImpl.h"

namespace net {

HttpFileInputStream::HttpFileInputStream(const std::string& url) : io::InputStream(), m_url(url) {
    HttpRequest request;
    download(request);
}

// The request is used only during construction and no reference to it is kept.
HttpFileInputStream::HttpFileInputStream(const std::string& url, HttpRequest& request)
    : io::InputStream(), m_url(url) {
    download(request);
}

// Lowering the limit changes the caller's own request, which keeps the smaller value afterwards.
// Limits already within int are left alone.
void HttpFileInputStream::download(HttpRequest& request) {
    // The byte-array stream counts in int.
    if (request.impl().maxBodySize > static_cast<uint64_t>(INT_MAX)) request.setMaxBodySize(INT_MAX);
    HttpResponse response = request.executeGet(m_url);
    if (response.status != 200)
        throw HttpRequestException(lang::Format(
            "Creating HttpFileInputStream failed with status: {0} URL: {1}", response.status, m_url));
    m_data.setData(response.body.data(), static_cast<int>(response.body.size()));
}

int HttpFileInputStream::read(void* buffer, int length) {
    return m_data.read(buffer, length);
}

int HttpFileInputStream::skip(int count) {
    return m_data.skip(count);
}

bool HttpFileInputStream::seek(int offset, int whence) {
    return m_data.seek(offset, whence);
}

int HttpFileInputStream::available() {
    return m_data.available();
}

std::string HttpFileInputStream::toString() {
    return m_url;
}

}  // namespace net
