// Any bytes as a video through our own I/O context: the decoder opens them
// or refuses them with a FORMAT error, and decoding them ends (at the end or
// with an error), with pictures no larger than the player takes and sound
// in whole sample frames. A seek back to the start reads the same way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/pf/video/VideoDecoder.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void decodeAll(pf::VideoDecoder& decoder, int budget) {
    pf::VideoDecoder::Picture picture;
    pf::VideoDecoder::Sound sound;
    for (int i = 0; i < budget; ++i) {
        const pf::VideoDecoder::Piece piece = decoder.next(picture, sound);
        if (piece == pf::VideoDecoder::END) return;
        if (piece == pf::VideoDecoder::PICTURE) {
            check(picture.width > 0 && picture.width <= pf::VideoDecoder::MAX_SIDE);
            check(picture.height > 0 && picture.height <= pf::VideoDecoder::MAX_SIDE);
            check(picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4);
            check(picture.time >= 0);
        } else {
            check(sound.samples.size() % 2 == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        pf::VideoDecoder decoder(pf::VideoSource::openMemory(std::string(reinterpret_cast<const char*>(data), size)),
                                 22050, 2);
        check(decoder.info().width > 0 && decoder.info().height > 0);
        decodeAll(decoder, 400);
        decoder.seek(0);
        decodeAll(decoder, 400);
    } catch (const pf::VideoError& e) {
        check(e.kind() == pf::VideoError::FORMAT);
    }
    return 0;
}
