#pragma once

#include <map>
#include <string>
#include <vector>

namespace pf {

// The camera's capture sizes: the capture presets 352x288, 640x480,
// 1280x720, 1920x1080 and the iFrame preset 960x540, each with its size, and
// the preset of each size's text "%dx%d".
class Camera {
public:
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    };
    struct Preset {
        std::string name;
        Size size;
    };

    static const std::vector<Preset>& presets();
    // "640x480" → the preset's name.
    static const std::map<std::string, std::string>& presetsBySizeText();
    static std::string sizeText(const Size& size);
};

}  // namespace pf
