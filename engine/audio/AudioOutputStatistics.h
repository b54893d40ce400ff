#pragma once

#include <cstdint>

namespace audio {

// What an output's refill thread has done since the output was made.
struct AudioOutputStatistics {
    // Buffers mixed and queued again after they had played.
    int64_t refills = 0;
    // Times the source had played every queued buffer (the thread was late) and was restarted.
    int32_t restarts = 0;
    // Buffers of streams (clips on sources of their own) read and queued again after they had played.
    int64_t streamRefills = 0;
    // Streams playing or paused now.
    int32_t streams = 0;
};

}  // namespace audio
