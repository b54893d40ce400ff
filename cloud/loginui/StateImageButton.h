#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/loginui/Button.h"

namespace qcs::ui {

class PixelImage;

// Edge insets of a button's parts, in points.
struct EdgeInsets {
    float top = 0;
    float left = 0;
    float bottom = 0;
    float right = 0;
};

// A button drawn from images, as the platform's custom buttons are: per
// state a background image stretched over the bounds and a foreground
// image at its own size beside the title; a state without its own takes
// Normal's. The image and the title sit side by side, centred in the
// bounds less the content insets; an image's or a title's own insets then
// move it by half their difference ((left - right) / 2, (top - bottom) / 2),
// as the platform does. Title colours follow the state in the same way.
// Main thread only.
class StateImageButton : public Button {
public:
    StateImageButton();
    explicit StateImageButton(const Rect& frame);
    ~StateImageButton() override;

    void setBackgroundImage(State state, const std::string& name);
    // A background held in memory (a tinted copy); it goes before a name.
    void setBackgroundImage(State state, std::shared_ptr<PixelImage> image);
    const std::string& backgroundImage(State state) const { return m_backgroundNames[state]; }
    void setImage(State state, const std::string& name);
    const std::string& image(State state) const { return m_imageNames[state]; }
    void setTitleColor(State state, uint32_t argb);
    uint32_t titleColor(State state) const;

    void setContentEdgeInsets(const EdgeInsets& insets) { m_contentInsets = insets; }
    void setTitleEdgeInsets(const EdgeInsets& insets) { m_titleInsets = insets; }
    void setImageEdgeInsets(const EdgeInsets& insets) { m_imageInsets = insets; }
    const EdgeInsets& contentEdgeInsets() const { return m_contentInsets; }
    const EdgeInsets& titleEdgeInsets() const { return m_titleInsets; }
    const EdgeInsets& imageEdgeInsets() const { return m_imageInsets; }

    // The size that fits: the content (image and title side by side, plus
    // the content insets) or the Normal background image, whichever is
    // larger in each direction.
    Size sizeThatFits() const;
    // Frame size made sizeThatFits(), origin kept.
    void sizeToFit();
    // Where the foreground image and the title lie, in the button's own
    // coordinates (an empty rectangle for what it has not).
    Rect imageRect() const;
    Rect titleRect() const;

    void layoutSubviews() override;
    void drawRect(Painter& painter, Point origin) override;

private:
    const std::string& backgroundName(State state) const;
    const std::string& imageName(State state) const;
    Size imageSize() const;
    Size titleSize() const;

    std::string m_backgroundNames[3];
    std::shared_ptr<PixelImage> m_backgroundImages[3];
    std::string m_imageNames[3];
    uint32_t m_titleColors[3] = {0, 0, 0};
    EdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
    // The foreground image's size, read once per name (layout and drawing ask often).
    mutable std::string m_sizedImage;
    mutable Size m_imageSize;
};

}  // namespace qcs::ui
