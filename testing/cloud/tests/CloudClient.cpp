/*
 * Gives the cloud tests their ways to reach a server: call() goes through the engine's HTTP
 * client, and rawExchange() writes bytes straight to a local socket, for requests that client
 * would not send. gzip() prepares compressed bodies. call() reports a transport failure in its
 * Reply, while the other two throw when they cannot do their work.
 */
#include "testing/cloud/tests/CloudClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"

namespace localcloud_test {

Reply call(const std::string& method, const std::string& url, const std::string& body,
           const std::vector<std::string>& headers, int timeoutMs, const std::string& caFile) {
    lang::Ptr<net::HttpRequest> request = new net::HttpRequest();
    if (!caFile.empty()) request->setCaFile(caFile);
    for (const std::string& h : headers) request->setHeader(h);
    if (timeoutMs > 0) request->setTimeout(timeoutMs);
    Reply reply;
    try {
        // A method other than POST or DELETE falls through to GET, and the body is used by POST
        // alone.
        net::HttpResponse r = method == "POST"     ? request->executePost(url, body)
                              : method == "DELETE" ? request->executeDelete(url)
                                                   : request->executeGet(url);
        reply.status = r.status;
        reply.body = r.body;
        reply.headers = r.headers;
    } catch (const net::HttpRequestException& e) {
        reply.failure = e.what();
        // An empty failure text means that an answer came, so an exception without a message needs
        // some text here. The status stays 0 in this case.
        if (reply.failure.empty()) reply.failure = "failed";
    }
    return reply;
}

std::string rawExchange(int port, const std::string& bytes) {
    // Marked close-on-exec so that a process started by the test does not inherit the connection
    // and hold it open.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("rawExchange: no socket");
    timeval wait{30, 0};  // a hung server fails the test instead of holding it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("rawExchange: cannot connect");
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take just part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to
        // a connection the server has closed would raise SIGPIPE and end the test process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may answer and close before taking everything
        sent += static_cast<size_t>(n);
    }
    // Reads until the server closes. If it keeps the connection open, recv() fails after the 30
    // seconds set above and what came so far is returned, so the bytes sent should ask for a
    // close.
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return answer;
}

std::string gzip(const std::string& bytes) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2");
    // deflateBound() gives the worst-case size, so one deflate() call with Z_FINISH can complete;
    // the string is cut to the real length afterwards.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Checked after deflateEnd(), so zlib's memory is released before the throw.
    if (result != Z_STREAM_END) throw std::runtime_error("gzip: deflate");
    return out;
}

}  // namespace localcloud_test
