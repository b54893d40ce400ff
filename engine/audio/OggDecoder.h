#pragma once

#include <cstdint>
#include <memory>
#include <ogg/ogg.h>
#include <string>
#include <vector>

#include "engine/io/InputStream.h"
#include "engine/lang/Ptr.h"

namespace audio {

class OggStream;

// Glue over libogg and libvorbis: finds the first Vorbis stream of a file (the first whose
// beginning page carries a Vorbis identification header, as other decoders choose), decodes its
// packets and keeps the decoded PCM (interleaved signed 16-bit, host order) in a forward cache
// from which AudioReader copies what a clip asks for. Pages of other logical streams are passed
// over without being kept. A chained file (links one after another, each starting with beginning
// pages) plays link after link; every link must have the first one's channels and rate.
class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // The next complete page; false when the stream can give none (a page cut short never
    // completes, so the data ends at the last complete page).
    bool read_page(io::InputStream& stream, ogg_sync_state& sync, ogg_page& page);
    // The next packet of the decoded stream; false at the end of the data. A beginning page met
    // here starts the next link, whose first Vorbis stream is decoded from then on; a link of
    // another format, or whose headers are damaged, ends the data, with getFailure telling why.
    bool read_packet(io::InputStream& stream, ogg_sync_state& sync, ogg_packet& packet);
    // Reads pages until the three headers of the first Vorbis stream that begins are in, starting
    // with first when given (a beginning page already read); that stream becomes the decoded one.
    // False, with no decoded stream, when the data ends first.
    bool read_headers(io::InputStream& stream, ogg_sync_state& sync, const ogg_page* first);
    // Sets up decoding and reports the PCM format (bits per sample are 16).
    void decodeHeader(io::InputStream& stream, int32_t& channels, int32_t& samplesPerSecond, int32_t& bitsPerSample);
    // Decodes until the cache holds size bytes (size < 0: until the end); returns the bytes added.
    int decodeToCache(io::InputStream& stream, int size);

    // Why the data ended before the file did; empty when it did not.
    const std::string& getFailure() const { return m_failure; }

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
    // A stream for a beginning page whose first packet is a Vorbis identification header, that
    // header taken in; null for any other beginning page.
    std::unique_ptr<OggStream> vorbisStreamOf(ogg_page& page);
    // Takes the header packets waiting in s; true once all three are in.
    static bool takeHeaders(OggStream& s);
    void nextLink(io::InputStream& stream, ogg_sync_state& sync, const ogg_page& first);

    int32_t m_cacheBase = 0;
    std::vector<uint8_t> m_cache;
    ogg_sync_state m_sync{};
    std::unique_ptr<OggStream> m_active;
    // The format of the first link, which every later link must have.
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    std::string m_failure;
    bool m_syncInitialised = false;
};

}  // namespace audio
