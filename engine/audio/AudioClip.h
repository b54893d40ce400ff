#pragma once

#include <mutex>

#include "engine/audio/AudioClipCursor.h"
#include "engine/audio/AudioConfiguration.h"
#include "engine/audio/AudioReader.h"
#include "engine/io/InputStream.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace audio {

// A source of interleaved PCM read forward block by block; each playing instance keeps its own
// read state in an AudioClipCursor, so reading never changes the clip. Reads of one clip are
// serialised by the clip, so two outputs may play it at once.
class AudioClip : public lang::Object {
public:
    // A clip streamed from a file of the given io::FileFormat (12 WAV, 13 MP3, 17 Ogg Vorbis);
    // the reader's opening errors propagate. Compressed clips decode per instance: each cursor
    // gets a decoder of its own over the shared stream.
    AudioClip(const lang::Ptr<io::InputStream>& stream, int format);
    // A clip of raw PCM of the given configuration read from stream.
    AudioClip(const lang::Ptr<io::InputStream>& stream, const AudioConfiguration& configuration);
    // An in-memory raw clip: size bytes copied from data.
    AudioClip(const void* data, int size, const AudioConfiguration& configuration);
    ~AudioClip() override;

    // An in-memory raw clip holding all the PCM that a reader of the given format produces from
    // stream (a clip decoded in advance). Throws io::IOException "Decoded audio too long while
    // reading {0}" past 2 GiB of PCM, and the reader's errors.
    static lang::Ptr<AudioClip> decodeToMemory(const lang::Ptr<io::InputStream>& stream, int format);

    // Reads up to bytes bytes at the cursor's position and advances it; 0 when the clip has ended.
    virtual int read(void* buffer, int bytes, AudioClipCursor& cursor);

    virtual int getFormatTag();
    virtual int getChannels();
    virtual int getSamplesPerSecond();
    virtual int getBytesPerSecond();
    virtual int getBlockAlign();
    virtual int getBitsPerSample();
    // Bytes of PCM, or -1 when only decoding tells.
    virtual int getDataSize();

    // Null for a composite clip.
    const lang::Ptr<io::InputStream>& getSource() const { return m_source; }
    const lang::Ptr<AudioReader>& getReader() const { return m_reader; }

protected:
    // For composite clips: no source, no reader.
    AudioClip();

private:
    lang::Ptr<io::InputStream> m_source;
    lang::Ptr<AudioReader> m_reader;
    bool m_decodesPerInstance = false;
    std::mutex m_readLock;
};

}  // namespace audio
