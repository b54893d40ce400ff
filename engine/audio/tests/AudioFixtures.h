#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/lang/Ptr.h"

// Audio fixtures made at test time: Ogg Vorbis through libvorbisenc and libogg (plain,
// multiplexed, chained, cut), MP3 through the `lame` command, and the outside decoders used as
// oracles (libvorbisfile, `mpg123 -s`).
namespace audio_fixtures {

struct Packet {
    std::string data;
    int64_t granule = 0;
    int64_t number = 0;
    bool bos = false;
    bool eos = false;
};

// The three header packets and the audio packets of a Vorbis encoding of a sine.
std::vector<Packet> encodeVorbis(int channels, int rate, double seconds, double frequency, double amplitude);
// Pages of one logical stream; the headers end their own pages, as the format asks.
std::string pagesOf(const std::vector<Packet>& packets, int serial);
// An Ogg Vorbis file of a sine.
std::string makeOgg(int channels, int rate, double seconds, double frequency, double amplitude, int serial = 7);
// A Vorbis stream (serial vorbisSerial) beside a stream of another codec (serial otherSerial) in
// one file: both beginning pages first, then their pages interleaved.
std::string makeMultiplexedOgg(const std::vector<Packet>& vorbis, int vorbisSerial, int otherSerial);
// Two Vorbis streams in one file: both beginning pages (the first stream's first), then their
// pages interleaved.
std::string makeTwoVorbisOgg(const std::vector<Packet>& first, int firstSerial, const std::vector<Packet>& second,
                             int secondSerial);
// At least bytes of beginning pages, each starting a stream of its own serial with packet.
std::string beginningPages(size_t bytes, const std::string& packet);
// The offsets where the pages of an Ogg file start.
std::vector<size_t> pageOffsets(const std::string& ogg);
// The granule position of the last complete page of a (possibly cut) Ogg file.
int64_t lastCompleteGranule(const std::string& ogg);

// What libvorbisfile's ov_read makes of the file: signed 16-bit little-endian PCM.
std::string vorbisfileDecode(const std::string& path);

// Runs a program with arguments (no shell); its standard output goes to outPath when given.
// Returns the exit status, or -1.
int runProgram(const std::vector<std::string>& argv, const std::string& outPath = "",
               const std::vector<std::string>& environment = {});
// Encodes a WAV file with `lame --quiet` plus extra options; false when lame is missing or fails.
bool lameEncode(const std::string& wavPath, const std::string& mp3Path, const std::vector<std::string>& options = {});
// What `mpg123 -q -s` prints for the file.
std::string mpg123Decode(const std::string& path);

// A streamed clip of a file's bytes in the given format.
lang::Ptr<audio::AudioClip> clipOf(const std::string& bytes, int format);
// The message of the exception that opening bytes in format throws; "" when it opens.
std::string openError(const std::string& bytes, int format);
// Everything a clip reads through one cursor, in blocks of block bytes.
std::string readAll(audio::AudioClip& clip, int block = 8192);

// Interleaved 16-bit samples of bytes (host order).
std::vector<int16_t> samplesOf(const std::string& bytes);
// The largest difference between two sample sequences (their common part); -1 when their lengths differ.
int maxDifference(const std::string& a, const std::string& b);

// The frequency of the tone in one channel of interleaved 16-bit PCM, by zero crossings over the
// part louder than a threshold; the length of that part in frames.
struct Tone {
    double frequency = 0;
    long frames = 0;
    double rms = 0;
};
Tone findTone(const std::vector<int16_t>& interleaved, int channels, int channel, int rate, int threshold = 1000);
// The same over the 5 ms windows whose peak reaches the threshold only: a gap of silence (an
// output that ran dry on a busy machine) neither lengthens the tone nor lowers its frequency.
Tone findSoundingTone(const std::vector<int16_t>& interleaved, int channels, int channel, int rate,
                      int threshold = 1000);

// What `tessel audio play` with args writes through OpenAL Soft's wave-file backend at 44100 Hz
// stereo: the file's samples, or none when the command failed (its exit status in status).
std::vector<int16_t> playThroughWaveBackend(const std::vector<std::string>& args, const std::string& folder,
                                            int& status);

}  // namespace audio_fixtures
