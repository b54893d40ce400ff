#pragma once

#include <memory>
#include <string>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/SLabel.h"

namespace qcs {

// The error bubble of the login views: a message of at most two lines in
// white on the bubble image, hung below an icon and right-aligned with it.
class SErrorPopup : public ui::ImageView {
public:
    // Sizes by device class.
    struct Metrics {
        int fontSize;
        int capLeft, capTop;          // stretchable caps of the image
        float textWidth, textHeight;  // the text area's limit
        float padding;                // added to the text's size, each way
        float minimumWidth;           // when anchored
        float overhang;               // past the anchor's right edge
    };
    static const Metrics& metrics();
    // The bubble's image: SUtils::pathToImage() + "error_popup_one_row".
    static std::string bubbleImage();
    // The bubble beside its icon: SUtils::pathToImage() + "error_popup_side",
    // its tip on the left this far below its top (inside the top cap).
    static std::string sideBubbleImage();
    static constexpr float SIDE_TIP_Y = 18;
    static constexpr float SIDE_TIP_WIDTH = 8;
    // Whether the last anchoring put the bubble beside its icon.
    bool isBeside() const { return m_beside; }

    SErrorPopup();

    void setText(const std::string& text) { m_label->setText(text); }
    const std::string& text() const { return m_label->text(); }
    SLabel& label() const { return *m_label; }

    // The text's size in the label's font within the text area, plus the
    // padding; the padding alone without text.
    ui::Size naturalSize() const;
    // Puts the bubble beside rect (an icon's frame in the bubble's
    // superview), its tip at the icon's middle, when the window has room
    // for it on the icon's right; otherwise hangs it below rect: at least
    // the minimum width, its right edge the overhang past the icon's, x and
    // y never below 0. Rounded to whole points.
    void anchorToRect(const ui::Rect& rect);

    void layoutSubviews() override;

private:
    std::shared_ptr<SLabel> m_label;
    bool m_beside = false;
};

}  // namespace qcs
