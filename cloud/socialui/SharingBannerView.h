#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/loginui/FrameTimer.h"
#include "cloud/loginui/Label.h"
#include "cloud/social/Color.h"

namespace social {

// The coloured strip that tells the player how sharing went: it fades in at
// the top of the key window, stays for its duration, fades out and goes.
// Main thread only.
class SharingBannerView : public qcs::ui::View {
public:
    static constexpr float FADE_SECONDS = 0.5f;

    // A banner of that width, as high as the wrapped text needs, shown at
    // once; null when there is no key window.
    static std::shared_ptr<SharingBannerView> showWithWidth(float width, const std::string& text, const Color& colour,
                                                            float duration);
    SharingBannerView(const qcs::ui::Rect& frame, const std::string& text, const Color& colour, float duration);

    void show();
    void dismiss();
    float duration() const { return m_duration; }
    qcs::ui::Label& label() const { return *m_label; }

private:
    float m_duration;
    std::shared_ptr<qcs::ui::Label> m_label;
    qcs::ui::FrameTimer m_timer;
};

}  // namespace social
