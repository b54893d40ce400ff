/*
 * Turns Ogg bytes into PCM in stages: read_page cuts pages out of the sync state, read_packet
 * gathers the decoded stream's pages into packets, and decodeToCache synthesises those and appends
 * their samples to the cache. decodeHeader has to run first, as it sets up the sync state, chooses
 * the stream and fixes the format. Later links are entered from within read_packet, which can
 * replace m_active while decodeToCache is running.
 */
#include "engine/audio/OggDecoder.h"

#include <cmath>
#include <cstring>

#include "engine/audio/OggStream.h"
#include "engine/audio/VorbisDecode.h"
#include "engine/io/IOException.h"

namespace audio {

namespace {

constexpr int kReadSize = 4096;

// ogg_sync_pageout, passing over the bytes it skips to regain sync.
bool pageOut(ogg_sync_state& sync, ogg_page& page) {
    for (;;) {
        // A negative result means bytes were skipped, so the search goes on; 0 means the sync
        // state needs more data.
        int r = ogg_sync_pageout(&sync, &page);
        if (r > 0) return true;
        if (r == 0) return false;
    }
}

}  // namespace

OggDecoder::OggDecoder() = default;

OggDecoder::~OggDecoder() {
    clearSync();
    m_active.reset();
}

void OggDecoder::clearSync() {
    if (m_syncInitialised) {
        ogg_sync_clear(&m_sync);
        m_syncInitialised = false;
    }
}

int16_t OggDecoder::toSample(float x) {
    // 0.5 becomes floor(16383.5 + 0.5) = 16384, and -1.0 becomes floor(-32766.5) = -32767. NaN and
    // out-of-range values must be dealt with before the final cast, which is undefined for them.
    const float v = std::floor(static_cast<float>(static_cast<double>(x) * 32767.0 + 0.5));
    if (std::isnan(v)) return 0;
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    return static_cast<int16_t>(v);
}

void OggDecoder::resetCache(int32_t position) {
    m_cache.clear();
    m_cacheBase = position;
}

void OggDecoder::dropCacheFront(int32_t count) {
    if (count <= 0) return;
    if (size_t(count) >= m_cache.size()) {
        // The base moves no further than the cached bytes reach: with base 1000, 300 bytes cached
        // and a count of 500, it ends at 1300 with an empty cache.
        m_cacheBase += int32_t(m_cache.size());
        m_cache.clear();
        return;
    }
    m_cache.erase(m_cache.begin(), m_cache.begin() + count);
    m_cacheBase += count;
}

void OggDecoder::reserveCache(int32_t bytes) {
    if (bytes > 0 && m_cache.capacity() < size_t(bytes)) m_cache.reserve(size_t(bytes));
}

bool OggDecoder::read_page(io::InputStream& stream, ogg_sync_state& sync, ogg_page& page) {
    // Bytes from an earlier read can hold several pages, so these are used up before the stream is
    // asked for more.
    if (pageOut(sync, page)) return true;
    if (stream.available() == 0) return false;
    for (;;) {
        char* buffer = ogg_sync_buffer(&sync, kReadSize);
        if (!buffer) throw io::IOException(lang::Format("OggDecoder::read_page() ogg_sync_buffer() failed"));
        const int n = stream.read(buffer, kReadSize);
        if (n > 0) {
            const int rc = ogg_sync_wrote(&sync, n);
            if (rc != 0)
                throw io::IOException(lang::Format("OggDecoder::read_page() ogg_sync_wrote() failed with code {0}", rc));
        }
        if (pageOut(sync, page)) return true;
        if (n <= 0) return false;
    }
}

bool OggDecoder::read_packet(io::InputStream& stream, ogg_sync_state& sync, ogg_packet& packet) {
    for (;;) {
        // nextLink leaves no active stream when the next link cannot be played, which ends the
        // data on the following pass.
        if (!m_active) return false;
        if (ogg_stream_packetout(&m_active->state, &packet) == 1) return true;
        ogg_page page;
        if (!read_page(stream, sync, page)) return false;
        // Tested before the serial number, so a new link is recognised even when it reuses the
        // serial number of the one before.
        if (ogg_page_bos(&page)) {
            nextLink(stream, sync, page);
            continue;
        }
        // Pages of the link's other streams: nothing reads them.
        if (ogg_page_serialno(&page) != m_active->state.serialno) continue;
        const int rc = ogg_stream_pagein(&m_active->state, &page);
        if (rc != 0)
            throw io::IOException(
                lang::Format("OggDecoder::read_packet() ogg_stream_pagein() returned error code {0}", rc));
    }
}

void OggDecoder::nextLink(io::InputStream& stream, ogg_sync_state& sync, const ogg_page& first) {
    // A link that cannot play ends the data there; the reader reports why once the PCM before it
    // has been read. One cut short in its headers ends it quietly, as a page cut short does.
    try {
        // On false read_headers has already dropped the old stream, so read_packet finds none and
        // stops.
        if (!read_headers(stream, sync, &first)) return;
        const vorbis_info& info = m_active->info;
        if (info.channels != m_channels || info.rate != m_rate)
            throw io::IOException(lang::Format(
                "OggDecoder::read_packet() a chained link of {0} channels at {1} Hz follows {2} channels at {3} Hz",
                info.channels, info.rate, m_channels, m_rate));
        VorbisDecode::initForData(*m_active);
    } catch (const io::IOException& e) {
        // The exception stops here, so decodeToCache returns normally and the samples it has
        // already added are still counted. Besides the format mismatch, this catches failures
        // thrown by read_headers and initForData.
        m_failure = e.what();
        m_active.reset();
    }
}

std::unique_ptr<OggStream> OggDecoder::vorbisStreamOf(ogg_page& page) {
    // The identification header opens the page alone: a look at its bytes spares the stream
    // state (tens of kilobytes) for every beginning page of another codec.
    static const char kIdentification[] = "\x01vorbis";
    // The length test comes first so that the comparison stays inside a short page body.
    if (page.body_len < 7 || std::memcmp(page.body, kIdentification, 7) != 0) return nullptr;
    auto s = std::make_unique<OggStream>();
    const int rc = ogg_stream_init(&s->state, ogg_page_serialno(&page));
    if (rc != 0)
        throw io::IOException(lang::Format("OggDecoder::read_headers() ogg_stream_init() returned error code {0}", rc));
    // From here on OggStream's destructor clears the Ogg state, also when the checks below return
    // null.
    s->markStateInitialised();
    ogg_packet packet;
    // A damaged identification header gives null rather than an exception, so read_headers goes on
    // to the next beginning page.
    if (ogg_stream_pagein(&s->state, &page) != 0 || ogg_stream_packetout(&s->state, &packet) != 1 ||
        vorbis_synthesis_headerin(&s->info, &s->comment, &packet) != 0)
        return nullptr;
    s->headers = 1;
    return s;
}

bool OggDecoder::takeHeaders(OggStream& s) {
    ogg_packet packet;
    // Stopping at three leaves audio packets that share a page with the last header queued for
    // read_packet. A header that runs over several pages yields no packet yet; the count in s
    // keeps its place until the next page is in.
    while (s.headers < 3 && ogg_stream_packetout(&s.state, &packet) == 1) {
        const int rc = vorbis_synthesis_headerin(&s.info, &s.comment, &packet);
        if (rc != 0)
            throw io::IOException(
                lang::Format("OggDecoder::read_headers() vorbis_synthesis_headerin() returned error code {0}", rc));
        ++s.headers;
    }
    return s.headers == 3;
}

bool OggDecoder::read_headers(io::InputStream& stream, ogg_sync_state& sync, const ogg_page* first) {
    // Dropped before the search, so a false return or an exception leaves no stream active.
    m_active.reset();
    std::unique_ptr<OggStream> chosen;
    ogg_page page;
    // Copies the page's pointers, not its bytes; those stay in the sync buffer and must be used
    // before the next page is read.
    if (first) page = *first;
    bool have = first != nullptr;
    while (have || read_page(stream, sync, page)) {
        // The page handed in counts once; later passes read their own.
        have = false;
        if (!chosen) {
            // Streams begin on beginning pages; the first Vorbis one is decoded, the others
            // (and every page before it) are passed over.
            if (ogg_page_bos(&page)) chosen = vorbisStreamOf(page);
        } else if (!ogg_page_bos(&page) && ogg_page_serialno(&page) == chosen->state.serialno) {
            const int rc = ogg_stream_pagein(&chosen->state, &page);
            if (rc != 0)
                throw io::IOException(
                    lang::Format("OggDecoder::read_headers() ogg_stream_pagein() returned error code {0}", rc));
        } else {
            // Neither the chosen stream's page nor a candidate for choosing: other streams' pages,
            // and any beginning page after the choice, end up here.
            continue;
        }
        if (chosen && takeHeaders(*chosen)) {
            m_active = std::move(chosen);
            return true;
        }
    }
    return false;
}

void OggDecoder::decodeHeader(io::InputStream& stream, int32_t& channels, int32_t& samplesPerSecond,
                              int32_t& bitsPerSample) {
    m_cache.clear();
    const int rc = ogg_sync_init(&m_sync);
    m_syncInitialised = true;
    if (rc != 0)
        throw io::IOException(lang::Format("OggDecoder::decodeHeader() ogg_sync_init() returned error code {0}", rc));
    if (!read_headers(stream, m_sync, nullptr))
        throw io::IOException(lang::Format("OggDecoder::decodeHeader() active vorbis stream not set"));
    VorbisDecode::initForData(*m_active);
    // Kept as members because m_active may later belong to another link, whose format nextLink
    // compares with these.
    m_channels = channels = m_active->info.channels;
    m_rate = samplesPerSecond = int32_t(m_active->info.rate);
    bitsPerSample = 16;
}

int OggDecoder::decodeToCache(io::InputStream& stream, int size) {
    // At the end the sync state is gone: nothing more can be decoded.
    if (!m_active || !m_syncInitialised) return 0;
    reserveCache(size);
    const int channels = m_channels;
    int added = 0;
    // size is the total the cache should hold, not an amount to add: with 6000 bytes cached and a
    // size of 8192, at least 2192 more are decoded. Each packet's samples are added whole, so the
    // cache may end up larger than asked.
    while (size < 0 || m_cache.size() < size_t(size)) {
        ogg_packet packet;
        // May move on to the next link's stream, of the same format.
        if (!read_packet(stream, m_sync, packet)) {
            clearSync();
            break;
        }
        // Taken after read_packet, since that call may have destroyed the previous stream; a
        // reference kept across passes would dangle.
        OggStream& s = *m_active;
        // A packet that synthesis refuses is passed over, and decoding goes on with the next one.
        if (vorbis_synthesis(&s.block, &packet) == 0) {
            const int rc = vorbis_synthesis_blockin(&s.dsp, &s.block);
            if (rc != 0)
                throw io::IOException(
                    lang::Format("OggDecoder::decodeToCache() vorbis_synthesis_blockin() returned error code {0}", rc));
        }
        float** pcm = nullptr;
        int n;
        while ((n = vorbis_synthesis_pcmout(&s.dsp, &pcm)) > 0) {
            // Two bytes per sample: 1024 stereo frames take 4096 bytes.
            const size_t bytes = size_t(n) * size_t(channels) * 2;
            const size_t at = m_cache.size();
            m_cache.resize(at + bytes);
            int16_t* out = reinterpret_cast<int16_t*>(m_cache.data() + at);
            // The library gives one float array per channel; the samples are interleaved here,
            // frame by frame.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) *out++ = toSample(pcm[c][i]);
            // Tells the library these frames are used up; without it pcmout would give the same
            // ones again and the loop would not end.
            const int rc = vorbis_synthesis_read(&s.dsp, n);
            if (rc != 0)
                throw io::IOException(
                    lang::Format("OggDecoder::decodeToCache() vorbis_synthesis_read() returned error code {0}", rc));
            added += int(bytes);
        }
    }
    return added;
}

}  // namespace audio
