#pragma once

#include <string>

namespace standin {

// The video player until the platform's is built: it plays nothing.
class VideoPlayer {
public:
    explicit VideoPlayer(int /*flags*/) {}
    bool isSupported() const { return false; }
    void setVideo(const std::string& /*url*/, float /*start*/) {}
    void play() {}
    void show() {}
};

}  // namespace standin
