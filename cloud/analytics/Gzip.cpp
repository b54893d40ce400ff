/*
 * Compresses and inflates whole strings through zlib, handing data over in pieces of at most
 * kPiece because zlib's counters are narrower than size_t. The two directions fail differently:
 * compress throws and returns nothing partial, while inflate reports the error in its result
 * beside the bytes decoded so far.
 */
#include "cloud/analytics/Gzip.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <zlib.h>

namespace qcs::analytics {

namespace {

// zlib counts in uInt; feed and drain it in pieces no larger than that.
constexpr size_t kPiece = 1u << 20;

}  // namespace

std::string Gzip::compress(const std::string& bytes, int level) {
    z_stream z{};
    // 15 + 16: the largest window, gzip framing.
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2 failed");
    std::string out;
    out.resize(deflateBound(&z, static_cast<uLong>(std::min<size_t>(bytes.size(), std::numeric_limits<uLong>::max()))) + 64);
    size_t in = 0, written = 0;
    int rc = Z_OK;
    do {
        size_t feed = std::min(kPiece, bytes.size() - in);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in));
        z.avail_in = static_cast<uInt>(feed);
        // Only the last piece finishes the stream: 2.5 MiB goes in as 1, 1 and 0.5 MiB, the third
        // with Z_FINISH. Empty input finishes at once and still gives a complete gzip member.
        int flush = in + feed == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
        // Repeats while the output room was filled, as deflate may hold more. Under Z_FINISH, Z_OK
        // means the end of the stream is not written yet.
        do {
            // deflateBound is enough for one pass; this only grows for input
            // fed in several pieces.
            if (out.size() == written) out.resize(out.size() + std::max<size_t>(out.size(), 64 * 1024));
            size_t room = std::min(kPiece, out.size() - written);
            z.next_out = reinterpret_cast<Bytef*>(&out[written]);
            z.avail_out = static_cast<uInt>(room);
            rc = deflate(&z, flush);
            written += room - z.avail_out;
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc == Z_OK));
        in += feed;
    } while (rc != Z_STREAM_END && rc != Z_STREAM_ERROR);
    // Freed before the result is checked, so the throw below does not leak the zlib state.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
    out.resize(written);
    return out;
}

Gzip::Inflated Gzip::inflate(const std::string& stream, size_t maxBytes) {
    Inflated result;
    // Empty input counts as whole; in the loop below it would be reported as cut short.
    if (stream.empty()) return result;
    z_stream z{};
    // 15 + 32: the largest window, gzip or zlib told by the header.
    if (inflateInit2(&z, 15 + 32) != Z_OK) {
        result.error = "inflateInit2 failed";
        return result;
    }
    size_t in = 0;
    int rc = Z_OK;
    char buffer[64 * 1024];
    while (true) {
        if (z.avail_in == 0 && in < stream.size()) {
            size_t feed = std::min(kPiece, stream.size() - in);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + in));
            z.avail_in = static_cast<uInt>(feed);
            in += feed;
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = ::inflate(&z, Z_NO_FLUSH);
        size_t got = sizeof buffer - z.avail_out;
        // The size never passes maxBytes, so the subtraction cannot wrap. With maxBytes 100000 and
        // two full buffers of 65536, the second adds only 34464 bytes before the error.
        if (result.bytes.size() + got > maxBytes) {
            result.bytes.append(buffer, maxBytes - result.bytes.size());
            result.error = "more than " + std::to_string(maxBytes) + " bytes inflated";
            break;
        }
        result.bytes.append(buffer, got);
        if (rc == Z_STREAM_END) {
            // Decoding ends with the first member, so even a second valid gzip member counts as
            // surplus bytes.
            if (z.avail_in != 0 || in < stream.size()) result.error = "bytes after the end of the stream";
            break;
        }
        // No progress with all input used means the end marker is missing. With input still left,
        // Z_BUF_ERROR just leads to another round.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && in == stream.size()) {
            result.error = "the stream is cut short";
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result.error = z.msg != nullptr ? z.msg : "damaged stream";
            break;
        }
    }
    inflateEnd(&z);
    return result;
}

}  // namespace qcs::analytics
