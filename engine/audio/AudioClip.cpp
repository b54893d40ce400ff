/*
 * Serves a clip's PCM to cursors that each hold their own position. A read takes the clip's lock,
 * picks either the shared reader or the cursor's own decoder, reads at the cursor's position and
 * then advances it. Decoding in advance runs a reader to its end and wraps the collected PCM as a
 * raw clip, which then goes through the shared reader.
 */
#include "engine/audio/AudioClip.h"

#include <climits>

#include "engine/audio/BlockInputStream.h"
#include "engine/audio/InputStreamView.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"

namespace audio {

AudioClip::AudioClip() = default;

AudioClip::AudioClip(const lang::Ptr<io::InputStream>& stream, int format)
    : m_source(stream), m_reader(new AudioReader(stream, format)) {
    m_decodesPerInstance = format == AudioReader::MP3 || format == AudioReader::OGG_VORBIS;
}

AudioClip::AudioClip(const lang::Ptr<io::InputStream>& stream, const AudioConfiguration& configuration)
    : m_source(stream), m_reader(new AudioReader(stream, configuration)) {}

// The reader is built from m_source, so m_source must stay declared before m_reader in the class.
AudioClip::AudioClip(const void* data, int size, const AudioConfiguration& configuration)
    : m_source(new io::ByteArrayInputStream(data, size)), m_reader(new AudioReader(m_source, configuration)) {}

AudioClip::~AudioClip() = default;

lang::Ptr<AudioClip> AudioClip::decodeToMemory(const lang::Ptr<io::InputStream>& stream, int format) {
    lang::Ptr<AudioReader> reader(new AudioReader(stream, format));
    // Decoded straight into the clip's own blocks: the PCM is held once, never copied.
    lang::Ptr<BlockInputStream> pcm(new BlockInputStream(stream->toString()));
    // Each pass asks for free space, decodes into it and commits only the n bytes that were
    // produced.
    for (;;) {
        int room = 0;
        unsigned char* at = pcm->appendSpace(room);
        // Tested before reading and written as a subtraction, so the total can neither pass
        // INT_MAX nor overflow in the test itself.
        if (pcm->size() > INT_MAX - room)
            throw io::IOException(lang::Format("Decoded audio too long while reading {0}", stream->toString()));
        const int n = reader->readData(at, pcm->size(), room);
        if (n <= 0) break;
        pcm->append(n);
    }
    // The raw PCM has no header, so its format has to be taken from the reader that decoded it.
    const AudioConfiguration configuration(reader->getChannels(), reader->getBitsPerSample(),
                                           reader->getSamplesPerSecond());
    return lang::Ptr<AudioClip>(new AudioClip(lang::Ptr<io::InputStream>(pcm), configuration));
}

int AudioClip::read(void* buffer, int bytes, AudioClipCursor& cursor) {
    if (bytes <= 0 || !m_reader) return 0;
    // The lock also covers the per-cursor decoders, because their views all read from the one
    // m_source.
    std::lock_guard<std::mutex> guard(m_readLock);
    AudioReader* reader = m_reader.get();
    if (m_decodesPerInstance) {
        if (!cursor.decoder || cursor.decoderOwner != this) {
            // Both fields are cleared first and the owner is set last, so if opening the decoder
            // throws, the cursor holds no stale decoder and the next read tries again.
            cursor.decoder = nullptr;
            cursor.decoderOwner = nullptr;
            lang::Ptr<io::InputStream> view(new InputStreamView(m_source));
            cursor.decoder = new AudioReader(view, m_reader->getFormat());
            cursor.decoderOwner = this;
        }
        reader = cursor.decoder.get();
    }
    int n = reader->readData(buffer, cursor.position, bytes);
    if (n <= 0) return 0;
    // Positions are 32-bit: a clip longer than that ends there.
    if (n > INT_MAX - cursor.position) n = INT_MAX - cursor.position;
    // With 10 bytes left below INT_MAX, a read of 64 is cut to 10, and the next one returns 0 as
    // at a normal end.
    cursor.position += n;
    return n;
}

// This and the getters below return 0 for a clip built without a reader.
int AudioClip::getFormatTag() {
    return m_reader ? m_reader->getFormatTag() : 0;
}
int AudioClip::getChannels() {
    return m_reader ? m_reader->getChannels() : 0;
}
int AudioClip::getSamplesPerSecond() {
    return m_reader ? m_reader->getSamplesPerSecond() : 0;
}
int AudioClip::getBytesPerSecond() {
    return m_reader ? m_reader->getBytesPerSecond() : 0;
}
int AudioClip::getBlockAlign() {
    return m_reader ? m_reader->getBlockAlign() : 0;
}
int AudioClip::getBitsPerSample() {
    return m_reader ? m_reader->getBitsPerSample() : 0;
}
int AudioClip::getDataSize() {
    return m_reader ? m_reader->getDataSize() : 0;
}

}  // namespace audio
