/*
 * Picks a skin by image name and draws it behind the field's text.
 */
#include "cloud/loginui/SSkinnedTextField.h"

#include "cloud/loginui/Painter.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

uint32_t SSkinnedTextField::fallbackColour(const std::string& name) {
    // Searched anywhere in the name, since the end pieces add "_left" or "_right" after it; it
    // also wins over "_up".
    if (name.find("_error") != std::string::npos) return ERROR_COLOUR;
    // The length test keeps size() - 3 from wrapping round on a shorter name.
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, "_up") == 0) return OPEN_COLOUR;
    return NORMAL_COLOUR;
}

void SSkinnedTextField::skin(SSkinnedTextField& left, SSkinnedTextField& field, SSkinnedTextField& right,
                             bool error) {
    const std::string base = SUtils::pathToImage() + (error ? "plumfrost_textbox_error" : "plumfrost_textbox");
    field.setBackgroundImage(base);
    left.setBackgroundImage(base + "_left");
    right.setBackgroundImage(base + "_right");
}

void SSkinnedTextField::drawRect(ui::Painter& painter, ui::Point origin) {
    if (!m_image.empty()) {
        const ui::Rect target{origin.x, origin.y, frame().width, frame().height};
        // drawImage returning false brings in the plain colour.
        if (!painter.drawImage(m_image, target)) painter.fillRect(fallbackColour(m_image), target);
    }
    // Base class last, so that the text lies on the skin.
    ui::TextField::drawRect(painter, origin);
}

}  // namespace qcs
