/*
 * Opens a stream as raw PCM, WAV, MP3 or Ogg Vorbis and hands out its PCM by byte position. Both
 * constructors run open, which fills the format fields and sets m_format, and readData branches on
 * that. WAV and raw reads seek the stream, MP3 reads move and feed a libmpg123 handle, and Ogg
 * reads go through the decoder's cache. The reads share the stream's position and the decoder's
 * state without a lock, so calls on one reader must not overlap. Only the process-wide count of
 * MP3 readers has a mutex.
 */
#include "engine/audio/AudioReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mpg123.h>
#include <mutex>

#include "engine/audio/OggDecoder.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"

namespace audio {

namespace {

// Compressed bytes taken from the stream at a time, when looking for the first MP3 header and when
// decoding.
constexpr int kMp3FeedSize = 2048;
// Once reads had to decode, the Ogg cache keeps at least this capacity, so that steady playing
// makes no allocations; it is compacted only when it holds at least kOggCompactBytes.
constexpr int kOggCacheCapacity = 16000;
constexpr int kOggCompactBytes = 8000;

// Guards g_mp3Readers. The local static is built on first use, so a reader created during static
// initialisation still finds a working mutex.
std::mutex& mp3Lock() {
    static std::mutex m;
    return m;
}
// Readers holding a share of libmpg123: the first one in calls mpg123_init and the last one out
// calls mpg123_exit.
int g_mp3Readers = 0;

// Reads until count bytes are in or the stream ends; the bytes read.
int readFully(io::InputStream& stream, void* buffer, int count) {
    // One read may give less than was asked, hence the loop. A result of 0 and a negative one both
    // end it, so callers see a stream error as a short count.
    int got = 0;
    while (got < count) {
        const int n = stream.read(static_cast<char*>(buffer) + got, count - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

// Skips count bytes; false when the stream ends first.
bool skipFully(io::InputStream& stream, int64_t count) {
    while (count > 0) {
        // The count has 64 bits but skip takes an int, so a large distance goes in steps:
        // 3000000000 bytes take two of 1073741823 and one of 852516354.
        const int step = int(std::min<int64_t>(count, INT_MAX / 2));
        const int n = stream.skip(step);
        if (n <= 0) return false;
        count -= n;
    }
    return true;
}

// Built byte by byte, so neither alignment nor the machine's byte order matters: 44 AC 00 00 gives
// 0xAC44, which is 44100.
uint32_t u32le(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t u16le(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// The encoding of a fmt chunk of size bytes: its format tag, or for WAVE_FORMAT_EXTENSIBLE
// (0xFFFE) the encoding its sub-format GUID names (1 for PCM); 0xFFFE when the GUID is missing
// or not one of the standard ones.
int pcmTag(const uint8_t* fmt, int size) {
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const int tag = u16le(fmt);
    if (tag != 0xFFFE) return tag;
    // An extensible chunk has 16 basic bytes, a 2-byte extension length and at least 22 bytes of
    // extension, 40 in all. The GUID starts at offset 24: its first two bytes are the encoding
    // returned below, and the other 14 must match the standard tail.
    if (size < 40 || u16le(fmt + 16) < 22 || std::memcmp(fmt + 26, kGuidTail, sizeof kGuidTail) != 0) return tag;
    return u16le(fmt + 24);
}

// Saturates, so that an unsigned header field above INT32_MAX does not turn negative: 0xFFFFFFFF
// becomes 2147483647.
int32_t clampToInt32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX));
}

}  // namespace

// The default configuration matters only for Ogg Vorbis, where it supplies the values handed to
// decodeHeader.
AudioReader::AudioReader(const lang::Ptr<io::InputStream>& stream, int format) {
    open(stream, false, format, AudioConfiguration());
}

AudioReader::AudioReader(const lang::Ptr<io::InputStream>& stream, const AudioConfiguration& configuration) {
    open(stream, true, 0, configuration);
}

AudioReader::~AudioReader() {
    freeDecoder();
}

int AudioReader::getMp3ReaderCount() {
    std::lock_guard<std::mutex> guard(mp3Lock());
    return g_mp3Readers;
}

void AudioReader::fail(const char* pattern) {
    throw io::IOException(lang::Format(pattern, m_stream ? m_stream->toString() : std::string()));
}

// Can run repeatedly, since each part clears its own mark. m_mp3Counted is kept apart from m_mp3
// because openMp3 can fail after counting itself but before it has a handle. The handle goes
// before the count drops, as the last drop shuts the library down.
void AudioReader::freeDecoder() {
    m_ogg.reset();
    if (m_mp3) {
        mpg123_delete(m_mp3);
        m_mp3 = nullptr;
    }
    if (m_mp3Counted) {
        m_mp3Counted = false;
        std::lock_guard<std::mutex> guard(mp3Lock());
        if (--g_mp3Readers == 0) mpg123_exit();
    }
}

void AudioReader::open(const lang::Ptr<io::InputStream>& stream, bool raw, int format,
                       const AudioConfiguration& configuration) {
    // Set before anything can fail, because fail names the stream in its message.
    m_stream = stream;
    m_format = format;
    freeDecoder();
    // A WAV that ends before its data chunk keeps the data size of 0 set here, so it opens and
    // reads as empty.
    m_formatTag = m_channels = m_samplesPerSecond = m_bytesPerSecond = 0;
    m_blockAlign = m_bitsPerSample = m_dataSize = m_dataOffset = 0;
    if (!m_stream) throw io::IOException(lang::Format("Unsupported audio file format while reading {0}", "null"));
    try {
        if (raw) {
            m_formatTag = 1;
            m_channels = configuration.channels;
            m_bitsPerSample = configuration.bitsPerSample;
            m_samplesPerSecond = configuration.samplesPerSecond;
            m_blockAlign = m_channels * m_bitsPerSample / 8;
            // Multiplied in 64 bits and then capped; 44100 Hz with 4-byte frames gives 176400.
            m_bytesPerSecond = clampToInt32(int64_t(m_samplesPerSecond) * m_blockAlign);
            m_dataSize = std::max(0, m_stream->available());
            m_dataOffset = 0;
            // Raw PCM is read exactly like WAV data that starts at offset 0, so readData needs no
            // case for it.
            m_format = WAV;
            return;
        }
        switch (format) {
            case WAV:
                openWav();
                break;
            case MP3:
                openMp3();
                break;
            case OGG_VORBIS:
                openOggVorbis(configuration);
                break;
            default:
                fail("Unsupported audio file format while reading {0}");
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the MP3 handle and the reader
        // count have to be given back here.
        freeDecoder();
        throw;
    }
}

void AudioReader::openWav() {
    io::InputStream& in = *m_stream;
    // Bytes left before the header. The data offset is later worked out as the drop from this
    // number, which equals a position from the stream's start only if the stream stood at its
    // start here.
    const int size0 = in.available();
    uint8_t header[12];
    if (readFully(in, header, 12) != 12)
        throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", 12, in.toString()));
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        throw lang::Exception(lang::Format("Only RIFF/WAVE sounds are currently supported"));
    if (in.available() < 1) return;
    bool fmtSeen = false;
    // Walks the chunks up to the data chunk. Running out of bytes between chunks ends the walk
    // quietly with no data, while a chunk header cut short throws.
    for (;;) {
        uint8_t chunk[8];
        if (readFully(in, chunk, 8) != 8)
            throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", 8, in.toString()));
        const uint32_t size = u32le(chunk + 4);
        // RIFF pads every chunk of odd size with one byte.
        const int64_t padded = int64_t(size) + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Only the first 128 bytes are kept; the rest of a longer chunk is skipped.
            uint8_t fmt[128] = {};
            const int keep = int(std::min<uint32_t>(size, sizeof fmt));
            if (readFully(in, fmt, keep) != keep)
                throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", keep, in.toString()));
            // Bytes a short chunk lacks are still zero in fmt, so a missing tag or sample size is
            // refused by the checks below.
            const int tag = pcmTag(fmt, keep);
            if (tag != 1)
                throw lang::Exception(lang::Format("WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x{0,x}", tag));
            m_formatTag = tag;
            m_channels = u16le(fmt + 2);
            m_samplesPerSecond = clampToInt32(u32le(fmt + 4));
            m_bytesPerSecond = clampToInt32(u32le(fmt + 8));
            m_blockAlign = u16le(fmt + 12);
            m_bitsPerSample = u16le(fmt + 14);
            // Whole-byte integer samples, frames of exactly that many bytes per channel: anything
            // else would be read out of step or divide by zero further on.
            if (m_channels < 1 || m_samplesPerSecond < 1 || m_bitsPerSample < 8 || m_bitsPerSample > 32 ||
                m_bitsPerSample % 8 != 0 || m_blockAlign != m_channels * (m_bitsPerSample / 8))
                throw lang::Exception(lang::Format("Unsupported WAV format: {0} channels, {1} bits, {2} Hz, block align {3}",
                                                   m_channels, m_bitsPerSample, m_samplesPerSecond, m_blockAlign));
            fmtSeen = true;
            // Skips what was not kept, pad byte included: a size of 17 keeps 17 bytes and skips 18
            // - 17 = 1.
            if (!skipFully(in, padded - keep)) return;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!fmtSeen) throw lang::Exception(lang::Format("Missing fmt chunk before data chunk in wav file"));
            // A data chunk that claims more than the file holds plays what is there.
            const int left = std::max(0, in.available());
            m_dataSize = int32_t(std::min<int64_t>(size, left));
            // With a 44-byte header and 1000 bytes of samples, size0 is 1044 and left is 1000, so
            // the data starts at 44.
            m_dataOffset = size0 - left;
            return;
        } else {
            // A chunk claiming more than what remains ends the walk, leaving the data size at 0.
            if (padded > in.available() || !skipFully(in, padded)) return;
        }
        if (in.available() < 1) return;
    }
}

void AudioReader::openMp3() {
    {
        std::lock_guard<std::mutex> guard(mp3Lock());
        // Marked before the count goes up, so that when mpg123_init fails, freeDecoder takes this
        // reader off again. By then unwinding has released the lock, which freeDecoder locks
        // itself.
        m_mp3Counted = true;
        if (g_mp3Readers++ == 0 && mpg123_init() != MPG123_OK) fail("Failed to initialize MPG123 while reading {0}");
    }
    int err = MPG123_OK;
    m_mp3 = mpg123_new(nullptr, &err);
    if (!m_mp3 || err != MPG123_OK) fail("Failed to allocate MPG123 while reading {0}");
    // A damaged file is the caller's business, not something to print on the standard error.
    mpg123_param(m_mp3, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_open_feed(m_mp3) != MPG123_OK) fail("Failed to open MPG123 feed while reading {0}");
    unsigned char input[kMp3FeedSize];
    // Feeds the stream without an output buffer until libmpg123 reports the format. The bytes fed
    // stay in the handle, so the first read still gets the sound they hold.
    for (;;) {
        const int n = m_stream->read(input, kMp3FeedSize);
        if (n <= 0) fail("Failed to read MP3 header while reading {0}");
        size_t done = 0;
        const int ret = mpg123_decode(m_mp3, input, size_t(n), nullptr, 0, &done);
        if (ret == MPG123_NEED_MORE) continue;
        if (ret == MPG123_NEW_FORMAT) break;
        fail("Failed to read MP3 header while reading {0}");
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(m_mp3, &rate, &channels, &encoding);
    m_samplesPerSecond = clampToInt32(rate);
    m_channels = channels;
    // MPG123_ENC_8 covers several bits, so the whole mask is compared, while the 16 and 32 bit
    // flags are single bits. An encoding that fits none is refused, because readData_mp3 derives
    // its frame size from this number.
    if ((encoding & MPG123_ENC_8) == MPG123_ENC_8)
        m_bitsPerSample = 8;
    else if (encoding & MPG123_ENC_16)
        m_bitsPerSample = 16;
    else if (encoding & MPG123_ENC_32)
        m_bitsPerSample = 32;
    else
        fail("Invalid bits per sample while reading {0}");
    // The first format holds for the whole stream: should a later frame change the rate or the
    // channels (files joined end to end), libmpg123 converts it to this one.
    if (mpg123_format_none(m_mp3) != MPG123_OK || mpg123_format(m_mp3, rate, channels, encoding) != MPG123_OK)
        fail("Failed to fix the MP3 output format while reading {0}");
    // The decoded length is not known yet. Block align stays 0 as well; readData_mp3 works out the
    // frame size from channels and bits.
    m_dataSize = -1;
    m_formatTag = 0;
    m_bytesPerSecond = 0;
    m_blockAlign = 0;
}

// Runs at open and again from readData_ogg_vorbis when a read goes backwards, so it must leave
// every field as a fresh open would. The stream has to stand at its first byte.
void AudioReader::openOggVorbis(const AudioConfiguration& configuration) {
    m_dataOffset = 0;
    m_format = OGG_VORBIS;
    m_formatTag = 1;
    m_channels = configuration.channels;
    m_samplesPerSecond = configuration.samplesPerSecond;
    m_bitsPerSample = configuration.bitsPerSample;
    m_ogg.reset();
    m_ogg = std::make_unique<OggDecoder>();
    m_ogg->decodeHeader(*m_stream, m_channels, m_samplesPerSecond, m_bitsPerSample);
    m_blockAlign = m_channels * m_bitsPerSample / 8;
    m_bytesPerSecond = clampToInt32(int64_t(m_blockAlign) * m_samplesPerSecond);
    // Only decoding tells the PCM length; the encoded size would cut in-memory copies short.
    m_dataSize = -1;
}

int AudioReader::readData(void* buffer, int position, int bytes) {
    switch (m_format) {
        case WAV: {
            if (position < 0 || bytes <= 0 || position >= m_dataSize) return 0;
            // The position is below m_dataSize here, so the difference is at least 1: with 1000
            // bytes of data, asking for 200 at 900 gives 100.
            const int count = std::min(bytes, m_dataSize - position);
            // Seeks on every read, since another user of this reader may have left the stream
            // elsewhere.
            m_stream->seek(m_dataOffset + position, 0);
            return readFully(*m_stream, buffer, count);
        }
        case MP3:
            return readData_mp3(buffer, position, bytes);
        case OGG_VORBIS:
            return readData_ogg_vorbis(buffer, position, bytes);
        default:
            fail("Unsupported audio file format while reading {0}");
    }
}

int AudioReader::readData_mp3(void* buffer, int position, int bytes) {
    const int frameBytes = m_channels * (m_bitsPerSample / 8);
    if (!m_mp3 || frameBytes <= 0 || position < 0 || bytes <= 0) return 0;
    // libmpg123 counts in sample frames, not bytes: for 16-bit stereo, byte 4096 is frame 1024.
    // Division rounds down, so positions should be whole multiples of the frame size.
    const off_t target = position / frameBytes;
    unsigned char input[kMp3FeedSize];
    // Reading straight on finds the decoder already at target and skips the costly seek.
    if (mpg123_tell(m_mp3) != target) {
        off_t inputOffset = 0;
        off_t offset = mpg123_feedseek(m_mp3, target, SEEK_SET, &inputOffset);
        while (offset != 0 && offset != target) {
            const int n = m_stream->read(input, kMp3FeedSize);
            if (n <= 0) break;
            mpg123_feed(m_mp3, input, size_t(n));
            offset = mpg123_feedseek(m_mp3, target, SEEK_SET, &inputOffset);
        }
        // inputOffset is the place in the compressed data from which libmpg123 wants its next
        // input, so the stream must move there before feeding goes on.
        m_stream->seek(int(std::clamp<off_t>(inputOffset, 0, INT_MAX)), 0);
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t produced = 0, done = 0;
    // The first call passes no input, to drain what the handle already holds before more is read
    // from the stream.
    int ret = mpg123_decode(m_mp3, nullptr, 0, out, size_t(bytes), &done);
    produced += done;
    // The output format was fixed at open, so a new format is the same one again.
    while (ret == MPG123_NEED_MORE || ret == MPG123_NEW_FORMAT) {
        if (ret == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(m_mp3, &rate, &channels, &encoding);
            if (rate != m_samplesPerSecond || channels != m_channels)
                fail("MP3 format changed in the middle of the stream while reading {0}");
            ret = mpg123_decode(m_mp3, nullptr, 0, out + produced, size_t(bytes) - produced, &done);
            produced += done;
            continue;
        }
        const int n = m_stream->read(input, kMp3FeedSize);
        if (n < 0)
            lang::log::write("Audio", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "AudioReader::readData_mp3() ANOMALOUS BUFFER READ, returned len: %d", n);
        if (n < 1) break;
        ret = mpg123_decode(m_mp3, input, size_t(n), out + produced, size_t(bytes) - produced, &done);
        produced += done;
    }
    return int(produced);
}

// Decodes and drops PCM until the cache starts at position; false when the data ends first.
bool AudioReader::decodeOggUpTo(int position) {
    OggDecoder& d = *m_ogg;
    for (;;) {
        // The cache holds the PCM bytes from its base up to end. If it covers 0 to 16000 and
        // position is 40000, it is emptied, restarted at 16000 and refilled, round after round,
        // until it reaches position.
        const int64_t end = int64_t(d.getCacheBase()) + int64_t(d.getCache().size());
        if (position < end) {
            d.dropCacheFront(position - d.getCacheBase());
            return true;
        }
        d.resetCache(int32_t(end));
        // The wanted byte is the next one to be decoded. The cache is empty but starts at the
        // right place, and the caller fills it.
        if (end == position) return true;
        d.reserveCache(kOggCacheCapacity);
        if (d.decodeToCache(*m_stream, kOggCacheCapacity) == 0) return false;
    }
}

int AudioReader::endOfOgg() {
    // Asked only when a read has no bytes to give, so PCM decoded before a failure is delivered
    // first. The text goes in as an argument, which keeps braces in it from being taken as a
    // pattern.
    if (!m_ogg->getFailure().empty()) throw io::IOException(lang::Format("{0}", m_ogg->getFailure()));
    return 0;
}

int AudioReader::readData_ogg_vorbis(void* buffer, int position, int bytes) {
    if (!m_ogg) throw io::IOException(lang::Format("AudioReader::readData_ogg_vorbis() OggDecoder not initialized"));
    if (position < 0 || bytes <= 0) return 0;
    // Decoding only runs forward, so bytes before the cache's base can be had only by starting
    // again.
    if (position < m_ogg->getCacheBase()) {
        // Back to the start: a fresh decoder from the file's first byte, then forward to position.
        m_stream->seek(0, 0);
        openOggVorbis(AudioConfiguration(m_channels, m_bitsPerSample, m_samplesPerSecond));
        m_ogg->resetCache(0);
    }
    OggDecoder& d = *m_ogg;
    int64_t length = int64_t(d.getCache().size());
    int64_t end = d.getCacheBase() + length;
    if (position >= end) {
        if (!decodeOggUpTo(position)) return endOfOgg();
    } else if (length >= kOggCompactBytes && d.getCacheBase() < position) {
        // Drops what lies before position, but only from a cache of 8000 bytes or more, so that
        // small reads do not shift it each time. With base 0, 9000 bytes and position 6000, 3000
        // bytes stay. A later read below 6000 restarts the decoding.
        d.dropCacheFront(position - d.getCacheBase());
    }
    length = int64_t(d.getCache().size());
    end = d.getCacheBase() + length;
    const int64_t want = int64_t(position) + bytes;
    if (end < want) {
        d.reserveCache(kOggCacheCapacity);
        // Passes the size the whole cache needs, not just the missing part: with base 1000, length
        // 500 and want 2000, that is 500 + 2000 - 1500 = 1000.
        d.decodeToCache(*m_stream, int(std::min<int64_t>(length + want - end, INT_MAX)));
    }
    const std::vector<uint8_t>& cache = d.getCache();
    const int64_t from = int64_t(position) - d.getCacheBase();
    // Nothing could be decoded at position, so this is the end of the data or a failure. If some
    // bytes are there, the read returns those, even when fewer than asked.
    if (from < 0 || from >= int64_t(cache.size())) return endOfOgg();
    const int count = int(std::min<int64_t>(bytes, int64_t(cache.size()) - from));
    std::memcpy(buffer, cache.data() + from, size_t(count));
    return count;
}

}  // namespace audio
