#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/io/DataInputStream.h"

namespace io {
class InputStream;
}

namespace game {

// Reads the big-endian chunk container of the 2D asset files: a four-byte
// magic, a length, then chunks of id, size and payload up to the end of the
// stream. Files are outside input, so every size and count is checked
// against the bytes the stream still holds before anything is skipped or
// allocated for it:
// - a chunk size below 0, or a skip past the end, is "Malformed ..." (the
//   message given for the container, with the reader's name);
// - a string is an unsigned 16-bit byte count and UTF-8 text; text that is
//   not UTF-8 fails with "Invalid UTF-8 data in {0}.", a string running past
//   the end with "Unexpected end of file in {0}.";
// - reads past the end fail in the stream layer;
// - a chunk is read within its declared size: a read that would go past the
//   end of its payload is malformed, and what its reader leaves of the
//   payload (padding, newer fields) is skipped.
// The reader neither owns nor counts its stream.
class ZE3VReader {
public:
    // name: the file name that messages quote (the stream's name when empty).
    explicit ZE3VReader(io::InputStream& stream, const std::string& name = std::string());

    const std::string& getName() const { return m_name; }

    // The first four bytes, or fewer when the stream holds fewer.
    std::string readMagic();
    // Reads the length field; when it is larger (as an unsigned number) than
    // the bytes after it, throws io::IOException with malformedPattern ("{0}"
    // the name), which also becomes the message of every later size error.
    void readLength(const char* malformedPattern = "Malformed ZE3V file: {0}");

    // Whether the stream holds at least one more byte.
    bool hasMore();  // (within the payload being read, if any)
    // Reads the next chunk's id and size (size >= 0, checked).
    void readChunkHeader(std::string& id, int32_t& size);
    // Reads chunk after chunk to the end of the stream: those of id wanted
    // through read (given the payload's size, it reads the payload), the
    // others are skipped by their size.
    void readChunks(const char* wanted, const std::function<void(int32_t size)>& read);
    // Runs read over the size bytes of payload that follow (the chunk whose
    // header was just read) as readChunks does: within them, the rest
    // skipped.
    void readPayload(int32_t size, const std::function<void()>& read);
    // Skips n payload bytes; fewer left, or n below 0, is malformed.
    void skip(int64_t n);

    int16_t readShort();
    int32_t readInt();
    float readFloat();
    bool readBoolean();
    signed char readByte();
    std::string readUTF();

    // Refuses a count of records, each at least minBytes long, that the
    // bytes left cannot hold ("Unexpected end of file in {0}."); call it
    // before allocating for the records.
    void requireRecords(int64_t count, int64_t minBytes);

    // Throws io::IOException with the malformed message.
    [[noreturn]] void malformed() const;

    // True when bytes is strict UTF-8 (no overlong forms, no surrogates,
    // nothing above U+10FFFF).
    static bool isValidUTF8(const std::string& bytes);

private:
    // Accounts for n bytes about to be read; past the payload's end is
    // malformed.
    void track(int64_t n) {
        if (m_end >= 0 && n > m_end - m_position) malformed();
        m_position += n;
        if (m_left >= 0) m_left = m_left >= n ? m_left - n : 0;
    }
    // Bytes of the payload being read that are left, or -1 outside one.
    int64_t payloadLeft() const { return m_end >= 0 ? m_end - m_position : -1; }
    // A string or records of needed bytes: past the file is the end of file,
    // past the payload malformed.
    void require(int64_t needed) const;
    [[noreturn]] void endOfFile() const;

    io::InputStream& m_stream;
    io::DataInputStream m_data;
    std::string m_name;
    std::string m_malformed = "Malformed ZE3V file: {0}";
    int64_t m_left;  // the bytes known to be left, or -1 when the stream cannot tell
    int64_t m_position = 0;  // bytes read or skipped
    int64_t m_end = -1;      // where the payload being read ends, or -1
};

}  // namespace game
