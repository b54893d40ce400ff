/*
 * Fills a buffer from a clip through the instance's cursor, joining a looping clip's end to its
 * start within one call.
 */
#include "engine/audio/AudioClipInstance.h"

namespace audio {

int AudioClipInstance::read(void* buffer, int bytes) {
    int total = 0;
    bool rewound = false;
    do {
        const int n = clip->read(static_cast<char*>(buffer) + total, bytes - total, *cursor);
        total += n;
        if (n == 0) {
            if (!loop || rewound) {
                finish();
                break;
            }
            cursor->rewind();
            // A second empty read straight after a rewind ends the loop, which would otherwise
            // spin forever on an empty clip.
            rewound = true;
        } else {
            rewound = false;
        }
    } while (loop && total < bytes);
    return total;
}

}  // namespace audio
