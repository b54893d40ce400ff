#pragma once

#include <string>

namespace pf {

// One video of a play list.
struct VideoPlayerPlayListItem {
    // A URL, or "file:" and a path inside the bundle.
    std::string url;
    // 2: the viewer gets the player's own controls; any other value: none.
    int mode = 2;
    // Seconds into the video.
    float startPosition = 0;
};

}  // namespace pf
