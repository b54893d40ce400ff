#pragma once

#include <string>

#include "engine/io/InputStream.h"
#include "engine/lang/Ptr.h"

namespace audio {

// A read position of its own over a shared seekable stream: every read seeks the source first,
// so several decoders can read one file without moving each other's place. Not thread-safe; the
// owner serialises reads (AudioClip does).
class InputStreamView : public io::InputStream {
public:
    explicit InputStreamView(const lang::Ptr<io::InputStream>& source);

    int read(void* buffer, int length) override;
    int skip(int count) override;
    bool seek(int offset, int whence) override;
    int available() override;
    std::string toString() override;

private:
    lang::Ptr<io::InputStream> m_source;
    int m_length = 0;
    int m_position = 0;
};

}  // namespace audio
