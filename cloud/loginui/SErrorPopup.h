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

    SErrorPopup();

    void setText(const std::string& text) { m_label->setText(text); }
    const std::string& text() const { return m_label->text(); }
    SLabel& label() const { return *m_label; }

    // The text's size in the label's font within the text area, plus the
    // padding; the padding alone without text.
    ui::Size naturalSize() const;
    // Hangs the bubble below rect (an icon's frame in the bubble's
    // superview): at least the minimum width, its right edge the overhang
    // past the icon's, x and y never below 0, rounded to whole points.
    void anchorToRect(const ui::Rect& rect);

    void layoutSubviews() override;

private:
    std::shared_ptr<SLabel> m_label;
};

}  // namespace qcs
