#pragma once

#include <cstddef>
#include <string>

namespace qcs::analytics {

// gzip (RFC 1952) through zlib, for the collector's bodies and the
// stored-logs file.
class Gzip {
public:
    // One gzip member at the level (9: best), default window, memory level
    // and strategy.
    static std::string compress(const std::string& bytes, int level = 9);

    struct Inflated {
        std::string bytes;  // as much as could be decoded
        std::string error;  // "" when the stream was whole and nothing followed it
    };
    // Inflates a gzip or zlib stream (told by its header). Stops with an
    // error at damage, at a stream cut short, at bytes after its end, or when
    // the output would pass maxBytes; what came out until then is kept.
    static Inflated inflate(const std::string& stream, size_t maxBytes);
};

}  // namespace qcs::analytics
