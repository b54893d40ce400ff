// Any bytes as a video through our own I/O context, as the player reads
// them: from memory, as a network stream would hand them out (short reads of
// changing sizes, no seeking, no size), and from a source whose reading
// breaks partway. The decoder opens them or refuses them with a FORMAT
// error, and decoding them ends (at the end or with an error), with pictures
// no larger than the player takes and sound in whole sample frames. A
// source that failed is never taken for the stream's end: its error is the
// decoder's. A seek back to the start reads the same way.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/pf/video/VideoDecoder.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The bytes handed out the way a pipe does: reads cut to sizes the bytes
// themselves pick, optionally no seeking and no size, and a NETWORK error
// once the read reaches failAt.
class PipeSource : public pf::VideoSource {
public:
    // failed is the caller's, so that it outlives a decoder that took the
    // source and then threw.
    PipeSource(std::string bytes, bool stream, size_t failAt, std::shared_ptr<bool> failed)
        : m_bytes(std::move(bytes)), m_stream(stream), m_failAt(failAt), m_failed(std::move(failed)) {}

    int read(uint8_t* buffer, int length) override {
        checkCancelled();
        if (m_pos >= m_failAt) {
            *m_failed = true;
            throw pf::VideoError(pf::VideoError::NETWORK, "The connection broke");
        }
        size_t n = std::min({static_cast<size_t>(std::max(length, 0)), m_bytes.size() - m_pos, m_failAt - m_pos});
        if (m_stream && n > 0) {
            // 1 to 4096 bytes, from the byte at the position.
            const size_t cut = 1 + (static_cast<uint8_t>(m_bytes[m_pos]) * 16 + m_reads++ % 16);
            n = std::min(n, cut);
        }
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    bool seek(int64_t offset) override {
        if (m_stream || offset < 0 || static_cast<uint64_t>(offset) > m_bytes.size()) return false;
        m_pos = static_cast<size_t>(offset);
        return true;
    }
    int64_t size() override { return m_stream ? -1 : static_cast<int64_t>(m_bytes.size()); }
    bool seekable() const override { return !m_stream; }

private:
    std::string m_bytes;
    bool m_stream;
    size_t m_failAt;
    size_t m_pos = 0;
    unsigned m_reads = 0;
    std::shared_ptr<bool> m_failed;
};

// False when the budget ran out before the end.
bool decodeAll(pf::VideoDecoder& decoder, int budget) {
    pf::VideoDecoder::Picture picture;
    pf::VideoDecoder::Sound sound;
    for (int i = 0; i < budget; ++i) {
        const pf::VideoDecoder::Piece piece = decoder.next(picture, sound);
        if (piece == pf::VideoDecoder::END) return true;
        if (piece == pf::VideoDecoder::PICTURE) {
            check(picture.width > 0 && picture.width <= pf::VideoDecoder::MAX_SIDE);
            check(picture.height > 0 && picture.height <= pf::VideoDecoder::MAX_SIDE);
            check(picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4);
            check(picture.time >= 0);
        } else {
            check(sound.samples.size() % 2 == 0);
        }
    }
    return false;
}

void run(const std::string& bytes, bool stream, size_t failAt) {
    auto failed = std::make_shared<bool>(false);
    auto owned = std::make_unique<PipeSource>(bytes, stream, failAt, failed);
    try {
        pf::VideoDecoder decoder(std::move(owned), 22050, 2);
        check(decoder.info().width > 0 && decoder.info().height > 0);
        // An end after a failed read would be a broken stream shown as a whole one.
        if (decodeAll(decoder, 400)) check(!*failed);
        if (stream) return;
        decoder.seek(0);
        if (decodeAll(decoder, 400)) check(!*failed);
    } catch (const pf::VideoError& e) {
        check(e.kind() == (*failed ? pf::VideoError::NETWORK : pf::VideoError::FORMAT));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    run(bytes, false, SIZE_MAX);
    run(bytes, true, SIZE_MAX);
    // Broken halfway, and as a stream a little after the header.
    run(bytes, false, size / 2);
    run(bytes, true, std::min<size_t>(size, size / 2 + 1));
    return 0;
}
