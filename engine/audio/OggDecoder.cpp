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
    m_streams.clear();
}

void OggDecoder::clearSync() {
    if (m_syncInitialised) {
        ogg_sync_clear(&m_sync);
        m_syncInitialised = false;
    }
}

int16_t OggDecoder::toSample(float x) {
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

bool OggDecoder::read_packet(io::InputStream& stream, ogg_sync_state& sync, OggStream& wanted, ogg_packet& packet) {
    while (ogg_stream_packetout(&wanted.state, &packet) != 1) {
        ogg_page page;
        if (!read_page(stream, sync, page)) return false;
        const int32_t serial = ogg_page_serialno(&page);
        auto it = m_streams.find(serial);
        if (it == m_streams.end())
            throw io::IOException(lang::Format("OggDecoder::read_packet() ogg_page_serialno() stream not found {0}", serial));
        // Pages of streams that are not decoded are dropped: nothing would ever read them.
        if (wanted.active && it->second->active) {
            const int rc = ogg_stream_pagein(&it->second->state, &page);
            if (rc != 0)
                throw io::IOException(
                    lang::Format("OggDecoder::read_packet() ogg_stream_pagein() returned error code {0}", rc));
        }
    }
    return true;
}

void OggDecoder::read_headers(io::InputStream& stream, ogg_sync_state& sync) {
    bool done = false;
    ogg_page page;
    while (!done && read_page(stream, sync, page)) {
        const int32_t serial = ogg_page_serialno(&page);
        if (ogg_page_bos(&page)) {
            auto s = std::make_shared<OggStream>();
            const int rc = ogg_stream_init(&s->state, serial);
            if (rc != 0)
                throw io::IOException(
                    lang::Format("OggDecoder::read_headers() ogg_stream_init() returned error code {0}", rc));
            s->markStateInitialised();
            m_streams[serial] = s;
        }
        auto it = m_streams.find(serial);
        if (it == m_streams.end())
            throw io::IOException(lang::Format("OggDecoder::read_headers() stream not found {0}", serial));
        OggStream& s = *it->second;
        const int rc = ogg_stream_pagein(&s.state, &page);
        if (rc != 0)
            throw io::IOException(
                lang::Format("OggDecoder::read_headers() ogg_stream_pagein() returned error code {0}", rc));
        ogg_packet packet;
        while (ogg_stream_packetpeek(&s.state, &packet) == 1) {
            const int ret = vorbis_synthesis_headerin(&s.info, &s.comment, &packet);
            if (s.type == 1 && ret == OV_ENOTVORBIS) {
                // The first audio packet: it stays in the stream.
                done = true;
                break;
            }
            if (ret == 0) s.type = 1;
            ogg_stream_packetout(&s.state, &packet);
        }
    }
}

void OggDecoder::decodeHeader(io::InputStream& stream, int32_t& channels, int32_t& samplesPerSecond,
                              int32_t& bitsPerSample) {
    m_cache.clear();
    const int rc = ogg_sync_init(&m_sync);
    m_syncInitialised = true;
    if (rc != 0)
        throw io::IOException(lang::Format("OggDecoder::decodeHeader() ogg_sync_init() returned error code {0}", rc));
    read_headers(stream, m_sync);
    for (auto& [serial, s] : m_streams) {
        if (!m_active && s->type == 1) {
            m_active = s;
            VorbisDecode::initForData(*s);
        } else {
            s->active = false;
        }
    }
    if (!m_active) throw io::IOException(lang::Format("OggDecoder::decodeHeader() active vorbis stream not set"));
    channels = m_active->info.channels;
    samplesPerSecond = int32_t(m_active->info.rate);
    bitsPerSample = 16;
}

int OggDecoder::decodeToCache(io::InputStream& stream, int size) {
    // At the end the sync state is gone: nothing more can be decoded.
    if (!m_active || !m_syncInitialised) return 0;
    reserveCache(size);
    OggStream& s = *m_active;
    const int channels = s.info.channels;
    int added = 0;
    while (size < 0 || m_cache.size() < size_t(size)) {
        ogg_packet packet;
        if (!read_packet(stream, m_sync, s, packet)) {
            clearSync();
            break;
        }
        if (vorbis_synthesis(&s.block, &packet) == 0) {
            const int rc = vorbis_synthesis_blockin(&s.dsp, &s.block);
            if (rc != 0)
                throw io::IOException(
                    lang::Format("OggDecoder::decodeToCache() vorbis_synthesis_blockin() returned error code {0}", rc));
        }
        float** pcm = nullptr;
        int n;
        while ((n = vorbis_synthesis_pcmout(&s.dsp, &pcm)) > 0) {
            const size_t bytes = size_t(n) * size_t(channels) * 2;
            const size_t at = m_cache.size();
            m_cache.resize(at + bytes);
            int16_t* out = reinterpret_cast<int16_t*>(m_cache.data() + at);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) *out++ = toSample(pcm[c][i]);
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
