#pragma once

#include <cstdint>

#include "cloud/loginui/TextField.h"

namespace social {

// The sharing card's editable text: a multi-line text field drawn as a box
// with rounded corners, filled and framed (a border of 2 points), its text
// wrapped by words from the top and broken where the player pressed return;
// lines beyond the box are not drawn. A selected text is drawn on the
// selection colour. Main thread only.
class SharingTextView : public qcs::ui::TextField {
public:
    static constexpr float BORDER = 2;
    static constexpr float PADDING = 4;
    static constexpr float CORNER_RADIUS = 5;
    static constexpr uint32_t SELECTION_COLOR = 0xFF2F5F9Au;

    explicit SharingTextView(const qcs::ui::Rect& frame);

    void setFillColor(uint32_t argb) { m_fill = argb; }
    void setBorderColor(uint32_t argb) { m_border = argb; }
    void setTextFont(const std::string& name, int size);
    void setTextColour(uint32_t argb);
    // The lines shown, as they are wrapped to the box.
    std::vector<std::string> shownLines() const;

    void drawRect(qcs::ui::Painter& painter, qcs::ui::Point origin) override;

private:
    qcs::ui::Label m_measure;
    uint32_t m_fill = 0xFFFFFFFFu;
    uint32_t m_border = 0xFF000000u;
};

}  // namespace social
