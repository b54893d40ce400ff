#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/AudioConfiguration.h"
#include "engine/io/InputStream.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

struct mpg123_handle_struct;

namespace audio {

class OggDecoder;

// Turns a stream into interleaved PCM: raw PCM, RIFF/WAVE PCM, MP3 (libmpg123 in feed mode) or
// Ogg Vorbis (OggDecoder). Every read names the byte position it wants, so one reader can serve
// readers that keep their own positions; compressed formats decode forward and re-seek only when
// the position is not the decoder's.
class AudioReader : public lang::Object {
public:
    // The format numbers of io::FileFormat that the reader understands.
    enum Format : int32_t { WAV = 12, MP3 = 13, OGG_VORBIS = 17 };

    // Opens stream in the given format (io::FileFormat: 12 WAV, 13 MP3, 17 Ogg Vorbis). Any other
    // value, 0 (unknown) included, throws io::IOException "Unsupported audio file format while
    // reading {0}": raw PCM is opened only through the configuration constructor, so an
    // unrecognised file never plays as noise.
    AudioReader(const lang::Ptr<io::InputStream>& stream, int format);
    // Opens raw PCM (no header) of the given configuration; the whole stream is the data.
    AudioReader(const lang::Ptr<io::InputStream>& stream, const AudioConfiguration& configuration);
    ~AudioReader() override;
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // Copies up to bytes bytes of PCM starting at byte position into buffer; returns the count,
    // 0 at the end. Decoder failures throw io::IOException.
    int readData(void* buffer, int position, int bytes);

    int getFormat() const { return m_format; }
    int getFormatTag() const { return m_formatTag; }
    int getChannels() const { return m_channels; }
    int getSamplesPerSecond() const { return m_samplesPerSecond; }
    int getBytesPerSecond() const { return m_bytesPerSecond; }
    int getBlockAlign() const { return m_blockAlign; }
    int getBitsPerSample() const { return m_bitsPerSample; }
    // Bytes of PCM, or -1 when only decoding tells (MP3 and Ogg Vorbis).
    int getDataSize() const { return m_dataSize; }
    int getDataOffset() const { return m_dataOffset; }
    const lang::Ptr<io::InputStream>& getStream() const { return m_stream; }

    // The number of MP3 readers alive in the process (the libmpg123 reference count).
    static int getMp3ReaderCount();

private:
    // raw: the configuration's raw PCM; otherwise the format's reader.
    void open(const lang::Ptr<io::InputStream>& stream, bool raw, int format, const AudioConfiguration& configuration);
    void openWav();
    void openMp3();
    void openOggVorbis(const AudioConfiguration& configuration);
    void freeDecoder();
    int readData_mp3(void* buffer, int position, int bytes);
    int readData_ogg_vorbis(void* buffer, int position, int bytes);
    bool decodeOggUpTo(int position);
    // 0 at the end of the Ogg data, or the decoder's failure when it ended early.
    int endOfOgg();
    [[noreturn]] void fail(const char* pattern);

    lang::Ptr<io::InputStream> m_stream;
    int32_t m_format = 0;
    int32_t m_formatTag = 0;
    int32_t m_channels = 0;
    int32_t m_samplesPerSecond = 0;
    int32_t m_bytesPerSecond = 0;
    int32_t m_blockAlign = 0;
    int32_t m_bitsPerSample = 0;
    int32_t m_dataSize = 0;
    int32_t m_dataOffset = 0;
    std::unique_ptr<OggDecoder> m_ogg;
    mpg123_handle_struct* m_mp3 = nullptr;
    bool m_mp3Counted = false;
};

}  // namespace audio
