#pragma once

#include <string>

#include "cloud/loginui/TextField.h"

namespace qcs {

// A text field of the login views drawn on a skin image (the field itself
// and the end pieces beside it; the date fields of the registration). The
// controller swaps the skins for error states by name. Without the artwork
// a skin is drawn in a colour that still tells the states apart: white for
// a normal skin, a light red for an "_error" one, a light blue for an open
// ("_up") date field.
class SSkinnedTextField : public ui::TextField {
public:
    static constexpr uint32_t NORMAL_COLOUR = 0xFFFFFFFFu;
    static constexpr uint32_t ERROR_COLOUR = 0xFFF6C4C4u;
    static constexpr uint32_t OPEN_COLOUR = 0xFFCFE0F5u;

    const std::string& backgroundImage() const { return m_image; }
    void setBackgroundImage(const std::string& name) { m_image = name; }
    // The colour a skin of that name is drawn in without its image.
    static uint32_t fallbackColour(const std::string& name);

    // The skin of a field and its two end pieces, normal or in error:
    // "plumfrost_textbox" (and "_left", "_right") or "plumfrost_textbox_error"
    // (and "_error_left", "_error_right") under the toolkit's image path.
    static void skin(SSkinnedTextField& left, SSkinnedTextField& field, SSkinnedTextField& right, bool error);

    void drawRect(ui::Painter& painter, ui::Point origin) override;

private:
    std::string m_image;
};

}  // namespace qcs
