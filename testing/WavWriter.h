#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Builds RIFF/WAVE files chunk by chunk, well-formed or not, for reader tests and fixtures.
//   WavWriter().fmt(1, 2, 44100, 16).data(pcm).bytes()
class WavWriter {
public:
    // A "fmt " chunk: tag, channels, rate, bits; block align and byte rate follow from them.
    // extra bytes (a WAVEFORMATEX tail, or an oversize chunk) are appended to the 16 bytes.
    WavWriter& fmt(int formatTag, int channels, int samplesPerSecond, int bitsPerSample, const std::string& extra = "");
    // Any chunk; odd-sized bodies get the RIFF pad byte unless pad is false.
    WavWriter& chunk(const std::string& id, const std::string& body, bool pad = true);
    WavWriter& data(const std::string& pcm, bool pad = true) { return chunk("data", pcm, pad); }
    // A chunk header claiming declaredSize bytes, followed by body (which may be shorter).
    WavWriter& rawChunk(const std::string& id, uint32_t declaredSize, const std::string& body);

    // "RIFF", the size of what follows, "WAVE", then the chunks.
    std::string bytes() const;

    static std::string le16(int v);
    static std::string le32(uint32_t v);

private:
    std::string m_chunks;
};

// A whole PCM WAV file of the given format around pcm.
std::string makeWav(int channels, int samplesPerSecond, int bitsPerSample, const std::string& pcm);

// Interleaved signed 16-bit samples (host order) of a sine of the given frequency and amplitude
// (0..1), the same on every channel.
std::string sinePcm16(int channels, int samplesPerSecond, double frequency, double seconds, double amplitude);

}  // namespace testing_support
