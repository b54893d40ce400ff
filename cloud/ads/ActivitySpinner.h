#pragma once

#include "cloud/loginui/View.h"

namespace qcs::ads {

// The busy indicator of the ads' views: twelve white bars round its centre,
// the brightest moving on a step each frame it is drawn. It shows only
// while it runs (hidden when stopped) and takes no touches. Main thread
// only.
class ActivitySpinner : public ui::View {
public:
    // The large style's side, in points: a player's indicator over a video.
    static constexpr float LARGE_SIZE = 37;
    // bar: the side of each bar, in points.
    explicit ActivitySpinner(float bar = 3);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_running; }

    void drawRect(ui::Painter& painter, ui::Point origin) override;

private:
    float m_bar;
    bool m_running = false;
    int m_step = 0;
};

}  // namespace qcs::ads
