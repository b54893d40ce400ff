#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/io/InputStream.h"

namespace audio {

// An input stream over bytes kept in blocks of one size and appended at the end. Growing it never
// moves what it holds, so a sound decoded into it costs its own size and at most one block more
// (a growing vector would hold the old and the new copy at once).
class BlockInputStream : public io::InputStream {
public:
    static constexpr int BLOCK_BYTES = 1 << 16;

    // name is what toString gives, for messages about the stream.
    explicit BlockInputStream(std::string name);
    ~BlockInputStream() override;

    // Where the next bytes go: room is set to the free bytes there (1 to BLOCK_BYTES). Fill some
    // and append their count.
    unsigned char* appendSpace(int& room);
    void append(int count);
    int size() const { return m_size; }

    int read(void* buffer, int length) override;
    int skip(int count) override;
    bool seek(int offset, int whence) override;
    int available() override;
    std::string toString() override;

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::string m_name;
    int m_size = 0;
    int m_position = 0;
};

}  // namespace audio
