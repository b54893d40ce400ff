/*
 * Builds big-endian chunk files in memory by appending to one growing body. Opening a chunk writes
 * a zero size and puts its position on a stack; closing it fills the size in, so chunks close
 * innermost first. The builders for whole chunks chain the small number and string writers between
 * such a pair. Magic and total length go in front only when the file is asked for. plainTextGroup
 * stands apart: it lays out another format, with offsets worked out from the block sizes.
 */
#include "testing/ZE3VWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testing_support {

ZE3VWriter::ZE3VWriter(const std::string& magic) : m_magic(magic) {}

std::string ZE3VWriter::be16(int v) {
    const auto u = static_cast<uint16_t>(v);
    return std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
}

std::string ZE3VWriter::be32(uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                       static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

ZE3VWriter& ZE3VWriter::begin(const std::string& id) {
    m_body += id.substr(0, 4);
    m_open.push_back(m_body.size());
    m_body += be32(0);
    return *this;
}

ZE3VWriter& ZE3VWriter::end() {
    if (m_open.empty()) throw std::logic_error("ZE3VWriter::end without an open chunk");
    const size_t at = m_open.back();
    m_open.pop_back();
    // Four bytes replace four, so positions still on the stack stay right. On an empty body,
    // begin("ABCD") leaves the size at 4; after 3 payload bytes the body holds 11, and 11 - 4 - 4
    // = 3 is written.
    m_body.replace(at, 4, be32(static_cast<uint32_t>(m_body.size() - at - 4)));
    return *this;
}

// Puts nothing on the stack, so no end() belongs to it and the size stays as given: -1 is written
// as FF FF FF FF.
ZE3VWriter& ZE3VWriter::header(const std::string& id, int32_t size) {
    m_body += id.substr(0, 4);
    m_body += be32(static_cast<uint32_t>(size));
    return *this;
}

ZE3VWriter& ZE3VWriter::chunk(const std::string& id, const std::string& payload) {
    return begin(id).raw(payload).end();
}

ZE3VWriter& ZE3VWriter::i8(int v) {
    m_body += static_cast<char>(static_cast<uint8_t>(v));
    return *this;
}

ZE3VWriter& ZE3VWriter::i16(int v) {
    m_body += be16(v);
    return *this;
}

ZE3VWriter& ZE3VWriter::i32(int32_t v) {
    m_body += be32(static_cast<uint32_t>(v));
    return *this;
}

ZE3VWriter& ZE3VWriter::f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    m_body += be32(bits);
    return *this;
}

ZE3VWriter& ZE3VWriter::boolean(bool v) {
    return i8(v ? 1 : 0);
}

ZE3VWriter& ZE3VWriter::utf(const std::string& text) {
    // Tested before anything is appended: be16 would cut a larger count to its low 16 bits, and
    // the count would no longer match the bytes after it.
    if (text.size() > 0xFFFF) throw std::length_error("ZE3VWriter: a string holds at most 65535 bytes");
    m_body += be16(static_cast<int>(text.size()));
    m_body += text;
    return *this;
}

ZE3VWriter& ZE3VWriter::raw(const std::string& bytes) {
    m_body += bytes;
    return *this;
}

ZE3VWriter& ZE3VWriter::sprt(const std::string& texture, const std::vector<Sprite>& sprites, int version) {
    begin("SPRT").i16(version).utf(texture).i16(static_cast<int>(sprites.size()));
    for (const Sprite& s : sprites)
        utf(s.name).i16(s.x).i16(s.y).i16(s.width).i16(s.height).i16(s.pivotX).i16(s.pivotY);
    return end();
}

ZE3VWriter& ZE3VWriter::comp(const std::vector<Compo>& compos, int version) {
    // The magic decides the entry layout; in a "QULM" file the version is written but changes
    // nothing else. Point lists follow a composite's parts only with another magic and version 2.
    const bool qulm = m_magic == "QULM";
    begin("COMP").i16(version).i16(static_cast<int>(compos.size()));
    for (const Compo& c : compos) {
        utf(c.name).i16(static_cast<int>(c.parts.size()));
        for (const Part& p : c.parts) {
            utf(p.sprite);
            if (qulm) utf(p.id);
            i16(p.x).i16(p.y);
            if (qulm) f32(p.scaleX).f32(p.scaleY).f32(p.angle).boolean(p.flipX).boolean(p.flipY);
        }
        if (!qulm && version == 2) {
            i16(static_cast<int>(c.points.size()));
            for (const Point& p : c.points) utf(p.name).i16(p.x).i16(p.y);
        }
    }
    return end();
}

ZE3VWriter& ZE3VWriter::font(const std::string& texture, int leading, int tracking, const std::vector<Glyph>& glyphs,
                             int version) {
    begin("FONT").i16(version).utf(texture).i16(leading).i16(tracking).i16(static_cast<int>(glyphs.size()));
    for (const Glyph& g : glyphs) {
        // Any version but 1 takes the 32-bit form. In version 1 a code keeps its low 16 bits, so
        // 0x1F600 comes out as 0xF600.
        if (version == 1)
            i16(g.code);
        else
            i32(g.code);
        i16(g.x).i16(g.y).i16(g.width).i16(g.height).i16(g.baseline);
    }
    return end();
}

ZE3VWriter& ZE3VWriter::text(const std::vector<std::string>& languages, const std::vector<std::string>& ids,
                             const std::vector<std::vector<std::string>>& texts) {
    begin("TEXT").i16(1);
    begin("LDAT").i16(static_cast<int>(languages.size()));
    for (const std::string& l : languages) utf(l);
    end();
    begin("LIDS").i16(static_cast<int>(ids.size()));
    for (const std::string& id : ids) utf(id);
    end();
    for (const auto& group : texts) {
        // A group carries no count; only its chunk size tells where its texts end.
        begin("TXGP");
        for (const std::string& t : group) utf(t);
        end();
    }
    return end();
}

std::string ZE3VWriter::bytes(int lengthDelta) {
    while (!m_open.empty()) end();
    // The sum is signed, so a negative lengthDelta subtracts: 100 body bytes with -3 claim 97.
    return m_magic + be32(static_cast<uint32_t>(static_cast<int64_t>(m_body.size()) + lengthDelta)) + m_body;
}

void ZE3VWriter::save(const std::string& path, int lengthDelta) {
    const std::string file = bytes(lengthDelta);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // Closing flushes what is still buffered, so a late write error shows in the test below.
    out.close();
    if (!out) throw std::runtime_error("ZE3VWriter: cannot write " + path);
}

std::string plainTextGroup(const std::vector<std::string>& languages, const std::vector<std::string>& ids,
                           const std::vector<std::vector<std::string>>& texts) {
    auto str = [](const std::string& s) { return ZE3VWriter::be16(static_cast<int>(s.size())) + s; };
    std::string list(1, static_cast<char>(static_cast<int8_t>(languages.size())));
    for (const std::string& l : languages) list += str(l);
    std::string head(1, '\x01');
    head += ZE3VWriter::be32(static_cast<uint32_t>(list.size())) + list;
    head += ZE3VWriter::be16(static_cast<int>(ids.size()));
    for (const std::string& id : ids) head += str(id);
    std::vector<std::string> blocks;
    for (const auto& group : texts) {
        std::string block;
        for (const std::string& t : group) block += str(t);
        blocks.push_back(block);
    }
    // Entry n ends 4 * (n + 1) bytes into the table; the texts start after it.
    std::string table;
    const size_t entries = languages.size();
    size_t before = 0;
    for (size_t n = 0; n < entries; ++n) {
        // An offset is the rest of the table after this entry plus the text blocks before its own.
        // With two languages and blocks of 10 and 6 bytes, the entries are 4 + 0 = 4 and 0 + 10 =
        // 10. A language without a block adds nothing, so its entry points where the next block
        // would start.
        const size_t toTableEnd = 4 * (entries - n - 1);
        table += ZE3VWriter::be32(static_cast<uint32_t>(toTableEnd + before));
        if (n < blocks.size()) before += blocks[n].size();
    }
    std::string file = head + table;
    for (const std::string& b : blocks) file += b;
    return file;
}

}  // namespace testing_support
