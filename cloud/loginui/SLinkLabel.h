#pragma once

#include <string>

#include "cloud/loginui/Label.h"

namespace qcs {

// An underlined label that opens an address when tapped. The text shows
// the highlight colour while a touch is down; a touch released inside the
// label (edges included) opens the address, one released outside or
// cancelled only restores the colour. An empty address ignores taps.
class SLinkLabel : public ui::Label {
public:
    explicit SLinkLabel(const std::string& url);

    const std::string& url() const { return m_url; }
    void setURL(const std::string& url) { m_url = url; }
    void setHighlightColor(uint32_t argb) { m_highlightColor = argb; }
    uint32_t highlightColor() const { return m_highlightColor; }

    // The underline in the label's own coordinates: a line of height 1 at
    // the bounds' height less the font's descent, plus half a point.
    ui::Rect underlineRect() const;

    void touchesBegan(const ui::Touch& touch) override;
    void touchesMoved(const ui::Touch& touch) override;
    void touchesEnded(const ui::Touch& touch) override;
    void touchesCancelled(const ui::Touch& touch) override;
    void drawRect(ui::Painter& painter, ui::Point origin) override;

private:
    std::string m_url;
    uint32_t m_color = 0;
    uint32_t m_highlightColor = 0xFFFF0000u;
    bool m_down = false;
};

}  // namespace qcs
