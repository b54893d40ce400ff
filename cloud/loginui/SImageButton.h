#pragma once

#include <string>

#include "cloud/loginui/Button.h"

namespace qcs {

// A button of the login views whose face is a bundle image per state (the
// image of Normal for a state without one), drawn under its title. A face
// the bundle lacks is drawn as a plain colour instead: the colour given with
// it, so that the views stay readable without artwork.
class SImageButton : public ui::Button {
public:
    void setImage(State state, const std::string& name, uint32_t fallback = 0);
    // The image of the state ("" when none was given, not even for Normal).
    const std::string& image(State state) const;

    void drawRect(ui::Painter& painter, ui::Point origin) override;

private:
    std::string m_images[3];
    uint32_t m_fallbacks[3] = {0, 0, 0};
};

}  // namespace qcs
