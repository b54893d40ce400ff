/*
 * Keeps the fixed table of capture presets and an index from size text to preset name. The index
 * is derived from the table on first use, so a new preset needs only a new row.
 */
#include "engine/pf/Camera.h"

#include <cstdio>

namespace pf {

const std::vector<Camera::Preset>& Camera::presets() {
    static const std::vector<Preset> table = {
        {"Preset352x288", {352, 288}},     {"Preset640x480", {640, 480}},     {"Preset1280x720", {1280, 720}},
        {"Preset1920x1080", {1920, 1080}}, {"PresetiFrame960x540", {960, 540}},
    };
    return table;
}

std::string Camera::sizeText(const Size& size) {
    char text[32];
    // Two ints of at most 11 characters each, the x and the terminator fit.
    std::snprintf(text, sizeof text, "%dx%d", size.width, size.height);
    return text;
}

const std::map<std::string, std::string>& Camera::presetsBySizeText() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        for (const Preset& p : presets()) t[sizeText(p.size)] = p.name;
        return t;
    }();
    return table;
}

}  // namespace pf
