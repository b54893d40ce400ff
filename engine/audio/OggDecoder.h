#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ogg/ogg.h>
#include <vector>

#include "engine/io/InputStream.h"
#include "engine/lang/Ptr.h"

namespace audio {

class OggStream;

// Glue over libogg and libvorbis: sorts the pages of a file into its logical streams, decodes
// the first Vorbis stream and keeps the decoded PCM (interleaved signed 16-bit, host order) in a
// forward cache from which AudioReader copies what a clip asks for.
class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // The next complete page; false when the stream can give none (a page cut short never
    // completes, so the data ends at the last complete page).
    bool read_page(io::InputStream& stream, ogg_sync_state& sync, ogg_page& page);
    // The next packet of the wanted stream; false at the end of the data.
    bool read_packet(io::InputStream& stream, ogg_sync_state& sync, OggStream& wanted, ogg_packet& packet);
    // Reads pages until the Vorbis headers are complete.
    void read_headers(io::InputStream& stream, ogg_sync_state& sync);
    // Sets up decoding and reports the PCM format (bits per sample are 16).
    void decodeHeader(io::InputStream& stream, int32_t& channels, int32_t& samplesPerSecond, int32_t& bitsPerSample);
    // Decodes until the cache holds size bytes (size < 0: until the end); returns the bytes added.
    int decodeToCache(io::InputStream& stream, int size);

    int32_t getCacheBase() const { return m_cacheBase; }
    const std::vector<uint8_t>& getCache() const { return m_cache; }
    // Empties the cache (its capacity stays) and moves its base to position.
    void resetCache(int32_t position);
    // Drops the cache's first count bytes; the base moves on by count.
    void dropCacheFront(int32_t count);
    // Grows the cache's capacity to at least bytes.
    void reserveCache(int32_t bytes);

    // Converts one decoded float sample: floor(x * 32767 + 0.5), clamped to the 16-bit range
    // (NaN gives 0).
    static int16_t toSample(float x);

private:
    void clearSync();

    std::map<int32_t, std::shared_ptr<OggStream>> m_streams;
    int32_t m_cacheBase = 0;
    std::vector<uint8_t> m_cache;
    ogg_sync_state m_sync{};
    std::shared_ptr<OggStream> m_active;
    bool m_syncInitialised = false;
};

}  // namespace audio
