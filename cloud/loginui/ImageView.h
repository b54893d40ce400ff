#pragma once

#include <string>
#include <vector>

#include "cloud/loginui/FrameTimer.h"
#include "cloud/loginui/View.h"

namespace qcs::ui {

// A bundle image by name ("halverndata/images/identity/dot-1"; ".png" is
// added to a name without extension), stretched to the view or, with caps,
// stretched as the platform's stretchable images are. It can also play a
// list of images, one after another over the animation's duration, on the
// frame clock. A missing image draws nothing, or the fallback colour when
// one is set. Main thread only.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);

    const std::string& imageName() const { return m_image; }
    void setImageName(const std::string& name) { m_image = name; }
    void setCaps(int left, int top) {
        m_capLeft = left;
        m_capTop = top;
    }
    int capLeft() const { return m_capLeft; }
    int capTop() const { return m_capTop; }
    void setFallbackColor(uint32_t argb) { m_fallback = argb; }

    void setAnimationImages(std::vector<std::string> names) { m_frames = std::move(names); }
    void setAnimationDuration(float seconds) { m_duration = seconds; }
    // Loops through the images until stopped; nothing without images.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // The image shown now: the animation's current one while it plays.
    std::string shownImage() const;

    void drawRect(Painter& painter, Point origin) override;

private:
    void step();

    std::string m_image;
    int m_capLeft = 0;
    int m_capTop = 0;
    uint32_t m_fallback = 0;
    std::vector<std::string> m_frames;
    float m_duration = 0;
    bool m_animating = false;
    size_t m_frame = 0;
    FrameTimer m_timer;
};

}  // namespace qcs::ui
