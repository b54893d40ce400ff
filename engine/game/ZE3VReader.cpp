/*
 * Reads a chunked file while counting its position, the bytes left in the stream and the end of
 * the current payload. The typed reads account for their bytes before touching the stream, and
 * readPayload narrows the end while its callback runs, so reads inside it are held to their chunk.
 * A container is read in order: magic, length, then headers each followed by their payload.
 */
#include "engine/game/ZE3VReader.h"

#include "engine/io/IOException.h"
#include "engine/io/InputStream.h"

namespace game {

ZE3VReader::ZE3VReader(io::InputStream& stream, const std::string& name)
    : m_stream(stream), m_data(&stream), m_name(name.empty() ? stream.toString() : name) {
    const int available = stream.available();
    m_left = available >= 0 ? available : -1;
}

std::string ZE3VReader::readMagic() {
    char magic[4];
    const int n = m_stream.read(magic, 4);
    if (n > 0) {
        m_position += n;
        // Clamped at 0, because a negative value would mean that the bytes left are unknown and
        // would switch the checks off.
        if (m_left >= 0) m_left = m_left >= n ? m_left - n : 0;
    }
    return std::string(magic, n > 0 ? static_cast<size_t>(n) : 0);
}

void ZE3VReader::readLength(const char* malformedPattern) {
    m_malformed = malformedPattern;
    // Taken as unsigned, so 0xFFFFFFFF is a huge length that fails the check, not a -1 that passes
    // it.
    const uint32_t length = static_cast<uint32_t>(readInt());
    if (m_left >= 0 && length > m_left) malformed();
}

bool ZE3VReader::hasMore() {
    if (m_end >= 0 && m_position >= m_end) return false;
    if (m_left >= 0) return m_left > 0;
    return m_stream.available() > 0;
}

void ZE3VReader::readChunkHeader(std::string& id, int32_t& size) {
    char bytes[4];
    track(4);
    m_data.readFully(bytes, 4);
    id.assign(bytes, 4);
    size = readInt();
    if (size < 0) malformed();
}

void ZE3VReader::readChunks(const char* wanted, const std::function<void(int32_t size)>& read) {
    while (hasMore()) {
        std::string id;
        int32_t size;
        readChunkHeader(id, size);
        if (id == wanted)
            readPayload(size, [&] { read(size); });
        else
            skip(size);
    }
}

void ZE3VReader::readPayload(int32_t size, const std::function<void()>& read) {
    if (size < 0) malformed();
    const int64_t end = m_position + size;
    // A payload reaching past the one it lies in, or past the file, is
    // malformed before anything of it is read.
    if ((m_end >= 0 && end > m_end) || (m_left >= 0 && size > m_left)) malformed();
    {
        // The destructor restores the outer end when read throws as well as when it returns, which
        // lets payloads nest.
        struct Bound {
            int64_t& end;
            int64_t outer;
            ~Bound() { end = outer; }
        } bound{m_end, m_end};
        m_end = end;
        read();
    }
    // Uses the position, not what the callback reports: after 12 bytes read of a 20-byte payload,
    // 8 are skipped.
    skip(end - m_position);
}

void ZE3VReader::skip(int64_t n) {
    if (n < 0 || (m_left >= 0 && n > m_left)) malformed();
    const int64_t inPayload = payloadLeft();
    if (inPayload >= 0 && n > inPayload) malformed();
    while (n > 0) {
        // The step is an int, so longer skips are split into pieces of at most 2^30 bytes.
        const int step = n > (1 << 30) ? (1 << 30) : static_cast<int>(n);
        const int skipped = m_stream.skip(step);
        // A short skip is carried on by the loop; one without progress has to throw, or the loop
        // would not end.
        if (skipped <= 0) malformed();
        track(skipped);
        n -= skipped;
    }
}

int16_t ZE3VReader::readShort() {
    track(2);
    return m_data.readShort();
}

int32_t ZE3VReader::readInt() {
    track(4);
    return m_data.readInt();
}

float ZE3VReader::readFloat() {
    track(4);
    return m_data.readFloat();
}

bool ZE3VReader::readBoolean() {
    track(1);
    return m_data.readBoolean();
}

signed char ZE3VReader::readByte() {
    track(1);
    return m_data.readByte();
}

std::string ZE3VReader::readUTF() {
    // The cast keeps lengths from 32768 to 65535 from turning negative.
    const int length = static_cast<uint16_t>(readShort());
    // Checked before track, so a string past the end of the file is reported as such and not as
    // malformed.
    require(length);
    track(length);
    std::string text = m_data.readString(length);
    if (!isValidUTF8(text)) throw io::IOException(lang::Format("Invalid UTF-8 data in {0}.", m_name));
    return text;
}

void ZE3VReader::requireRecords(int64_t count, int64_t minBytes) {
    // Zero and negative counts pass, so callers must deal with a negative count themselves.
    if (count > 0) require(count * minBytes);
}

void ZE3VReader::require(int64_t needed) const {
    if (m_left >= 0 && needed > m_left) endOfFile();
    const int64_t inPayload = payloadLeft();
    if (inPayload >= 0 && needed > inPayload) malformed();
}

void ZE3VReader::malformed() const {
    throw io::IOException(lang::Format(m_malformed, m_name));
}

void ZE3VReader::endOfFile() const {
    throw io::IOException(lang::Format("Unexpected end of file in {0}.", m_name));
}

bool ZE3VReader::isValidUTF8(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80) continue;
        int more;
        unsigned code, least;
        if ((c & 0xE0) == 0xC0) {
            more = 1, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, and p must not run past end.
        if (end - p < more) return false;
        for (int i = 0; i < more; ++i) {
            const unsigned b = *p++;
            if ((b & 0xC0) != 0x80) return false;
            code = (code << 6) | (b & 0x3F);
        }
        // least is the smallest code that needs this many bytes: C0 80 decodes to 0, below 0x80,
        // and is refused, while E2 82 AC gives 0x20AC, above 0x800, and passes.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    }
    return true;
}

}  // namespace game
