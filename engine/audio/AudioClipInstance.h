#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClipCursor.h"
#include "engine/audio/Resampler.h"
#include "engine/lang/Ptr.h"

namespace audio {

// One playing instance of a clip inside a mixer, copied by value within the mixer's lists. The
// volume and the finished flag are written by the main thread and read by the output thread.
struct AudioClipInstance {
    AudioClipInstance() = default;
    AudioClipInstance(const lang::Ptr<AudioClip>& clip_, float volume_, int32_t id_, int32_t track_, bool loop_)
        : clip(clip_), cursor(new AudioClipCursor()), volume(volume_), id(id_), track(track_), loop(loop_) {}
    AudioClipInstance(const AudioClipInstance& o) { *this = o; }
    AudioClipInstance& operator=(const AudioClipInstance& o) {
        clip = o.clip;
        cursor = o.cursor;
        volume.store(o.volume.load(std::memory_order_relaxed), std::memory_order_relaxed);
        id = o.id;
        track = o.track;
        loop = o.loop;
        finished.store(o.finished.load(std::memory_order_relaxed), std::memory_order_relaxed);
        resampler = o.resampler;
        return *this;
    }

    bool isFinished() const { return finished.load(std::memory_order_relaxed); }
    void finish() { finished.store(true, std::memory_order_relaxed); }

    // Reads up to bytes bytes: a non-looping instance reads once and is finished when its clip
    // ends; a looping one rewinds and reads on, and is finished when its clip yields nothing right
    // after a rewind. Returns the bytes read.
    int read(void* buffer, int bytes);

    lang::Ptr<AudioClip> clip;
    lang::Ptr<AudioClipCursor> cursor;
    std::atomic<float> volume{0.0f};
    int32_t id = 0;
    int32_t track = 0;
    bool loop = false;
    std::atomic<bool> finished{false};
    // Made by the mixer on the output thread when the clip's rate is not the output's.
    std::shared_ptr<Resampler> resampler;
};

}  // namespace audio
