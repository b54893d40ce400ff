// Any bytes as an LZMA record from a server: either a cloud failure with the
// record's code, or exactly the stated number of bytes; what decodes is
// also what compressing that text and decoding again gives. (The encoder is
// slow to start, so it runs only for records that decode.)
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Lzma.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

uint32_t statedLength(const std::string& record) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(static_cast<unsigned char>(record[5 + i])) << (8 * i);
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::string text = qcs::lzmaDecompress(bytes);
        check(bytes.size() >= 13);
        check(text.size() == statedLength(bytes));
        check(qcs::lzmaDecompress(qcs::lzmaCompress(text)) == text);
    } catch (const qcs::CloudServiceException& e) {
        check(e.getErrorCode() == qcs::LZMA_RECORD_ERROR);
    }
    return 0;
}
