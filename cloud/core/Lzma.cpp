#include "cloud/core/Lzma.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <lzma.h>

#include "cloud/core/CloudServiceException.h"

namespace qcs {

namespace {

constexpr size_t HEADER_BYTES = 13;
constexpr uint32_t DICTIONARY_BYTES = 16384;
constexpr size_t FIRST_OUTPUT_BYTES = 64 * 1024;

struct Stream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~Stream() { lzma_end(&s); }
};

[[noreturn]] void refuse(const std::string& why) {
    throw CloudServiceException("lzmaDecompress: " + why, LZMA_RECORD_ERROR);
}

}  // namespace

std::string lzmaCompress(const std::string& text) {
    if (text.size() > LZMA_MAX_TEXT_BYTES) throw CloudServiceException("lzmaCompress: text too long");
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 5)) throw CloudServiceException("lzmaCompress: no level 5");
    options.dict_size = DICTIONARY_BYTES;

    Stream stream;
    // The stand-alone encoder writes the properties and always the end marker;
    // its length field (unknown: all ones) is replaced below.
    if (lzma_alone_encoder(&stream.s, &options) != LZMA_OK)
        throw CloudServiceException("lzmaCompress: the encoder could not start");
    const size_t n = text.size();
    std::string record(HEADER_BYTES + n + n / 3 + 128, '\0');
    stream.s.next_in = reinterpret_cast<const uint8_t*>(text.data());
    stream.s.avail_in = n;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        if (stream.s.total_out == record.size()) record.resize(record.size() * 2);
        stream.s.next_out = reinterpret_cast<uint8_t*>(&record[stream.s.total_out]);
        stream.s.avail_out = record.size() - stream.s.total_out;
        ret = lzma_code(&stream.s, LZMA_FINISH);
    }
    if (ret != LZMA_STREAM_END) throw CloudServiceException("lzmaCompress: the encoder failed");
    record.resize(stream.s.total_out);

    const uint32_t length = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) record[5 + i] = static_cast<char>(length >> (8 * i));
    for (size_t i = 9; i < HEADER_BYTES; ++i) record[i] = '\0';
    return record;
}

std::string lzmaDecompress(const std::string& record) {
    if (record.size() < HEADER_BYTES) refuse("record shorter than its header");
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    // Offsets 9 to 12 are the high half of the length, always zero when
    // written: all 64 bits count, so 2^32 + n never reads as n.
    uint64_t stated = 0;
    for (int i = 0; i < 8; ++i) stated |= uint64_t(bytes[5 + i]) << (8 * i);
    if (stated > LZMA_MAX_TEXT_BYTES) refuse("stated length too large");
    const uint32_t length = static_cast<uint32_t>(stated);

    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, bytes, 5) != LZMA_OK) refuse("bad properties");
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // No match reaches further back than the text is long, so a dictionary
    // beyond that is never needed: the stated one is not allocated unchecked.
    options->dict_size =
        std::min<uint32_t>(options->dict_size, std::max<uint32_t>(length, LZMA_DICT_SIZE_MIN));

    // The raw decoder knows no length, so the stream must end with its end
    // marker; the length is checked against it here.
    Stream stream;
    const lzma_ret started = lzma_raw_decoder(&stream.s, filters);
    free(options);
    if (started != LZMA_OK) refuse("bad properties");

    // The text grows with what the stream really gives, up to the stated
    // length, so a short record that states much costs little.
    std::string text(std::min<size_t>(length, FIRST_OUTPUT_BYTES), '\0');
    stream.s.next_in = bytes + HEADER_BYTES;
    stream.s.avail_in = record.size() - HEADER_BYTES;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        stream.s.next_out = reinterpret_cast<uint8_t*>(text.data()) + stream.s.total_out;
        stream.s.avail_out = text.size() - stream.s.total_out;
        ret = lzma_code(&stream.s, LZMA_FINISH);
        if (ret != LZMA_OK || stream.s.avail_out != 0) continue;
        if (text.size() < length) {
            text.resize(std::min<size_t>(length, text.size() * 2));
            continue;
        }
        // The text is full: only the end marker may follow.
        uint8_t extra = 0;
        stream.s.next_out = &extra;
        stream.s.avail_out = 1;
        ret = lzma_code(&stream.s, LZMA_FINISH);
        if (stream.s.total_out > length) refuse("stream longer than the stated length");
        if (ret == LZMA_OK) ret = LZMA_BUF_ERROR;
    }
    if (ret != LZMA_STREAM_END) refuse(ret == LZMA_BUF_ERROR ? "stream cut short" : "damaged stream");
    if (stream.s.total_out != length) refuse("stream shorter than the stated length");
    if (stream.s.avail_in != 0) refuse("bytes after the end marker");
    return text;
}

}  // namespace qcs
