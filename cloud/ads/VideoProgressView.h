#pragma once

#include <memory>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/View.h"

namespace qcs::ads {

// The progress strip along the bottom of a playing video ad: a label with
// the remaining time ("m:ss") and a bar right of it. Main thread.
class VideoProgressView : public ui::View {
public:
    VideoProgressView();

    void reset();
    // Seconds; negative counts as 0; hours are dropped ("%d:%02d").
    void setElapsedTime(int seconds);
    // 0 to 1.
    void setProgress(float progress);
    float progress() const { return m_progress; }

    // Places the bar right of the label, centred on it, to the right edge.
    void layoutSubviews() override;
    void drawRect(ui::Painter& painter, ui::Point origin) override;

    ui::Label& label() const { return *m_label; }
    const ui::Rect& barFrame() const { return m_bar; }

    static constexpr float BAR_HEIGHT = 9;

private:
    std::shared_ptr<ui::Label> m_label;
    ui::Rect m_bar;
    float m_progress = 0;
};

}  // namespace qcs::ads
