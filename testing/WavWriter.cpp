/*
 * Builds RIFF/WAVE files in memory. Chunks are appended to one string in the order of the calls,
 * which can be chained, and bytes() puts the file header in front. makeWav() writes a plain PCM
 * file this way, while rawChunk() lets the declared size disagree with the body.
 */
#include "testing/WavWriter.h"

#include <cmath>
#include <cstring>

namespace testing_support {

std::string WavWriter::le16(int v) {
    std::string s(2, '\0');
    s[0] = char(v & 0xff);
    s[1] = char((v >> 8) & 0xff);
    return s;
}

std::string WavWriter::le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xff);
    return s;
}

WavWriter& WavWriter::fmt(int formatTag, int channels, int samplesPerSecond, int bitsPerSample,
                          const std::string& extra) {
    // Bytes for one sample of every channel: stereo at 16 bits gives 4, so 44100 Hz makes 176400
    // bytes a second.
    const int blockAlign = channels * bitsPerSample / 8;
    std::string body = le16(formatTag) + le16(channels) + le32(uint32_t(samplesPerSecond)) +
                       le32(uint32_t(samplesPerSecond) * uint32_t(blockAlign)) + le16(blockAlign) + le16(bitsPerSample) + extra;
    return chunk("fmt ", body);
}

WavWriter& WavWriter::chunk(const std::string& id, const std::string& body, bool pad) {
    m_chunks += id.substr(0, 4) + le32(uint32_t(body.size())) + body;
    // The pad byte is not part of the declared size: a 3-byte body declares 3 but takes 4.
    if (pad && (body.size() & 1)) m_chunks += '\0';
    return *this;
}

WavWriter& WavWriter::rawChunk(const std::string& id, uint32_t declaredSize, const std::string& body) {
    m_chunks += id.substr(0, 4) + le32(declaredSize) + body;
    return *this;
}

std::string WavWriter::bytes() const {
    // The size leaves out the first 8 bytes, so it is 4 for "WAVE" plus the chunks.
    return "RIFF" + le32(uint32_t(4 + m_chunks.size())) + "WAVE" + m_chunks;
}

std::string makeWav(int channels, int samplesPerSecond, int bitsPerSample, const std::string& pcm) {
    return WavWriter().fmt(1, channels, samplesPerSecond, bitsPerSample).data(pcm).bytes();
}

std::string sinePcm16(int channels, int samplesPerSecond, double frequency, double seconds, double amplitude) {
    const long frames = std::lround(seconds * samplesPerSecond);
    std::string pcm(size_t(frames) * size_t(channels) * 2, '\0');
    int16_t* out = reinterpret_cast<int16_t*>(pcm.data());
    for (long i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * frequency * double(i) / samplesPerSecond);
        // amplitude has to stay within 1 for the value to fit 16 bits; 0.5 peaks near 16384.
        const int16_t s = int16_t(std::lround(v * 32767.0));
        for (int c = 0; c < channels; ++c) *out++ = s;
    }
    return pcm;
}

}  // namespace testing_support
