/*
 * Draws a time label and a progress bar beside it. The constructor fixes the label's size by
 * device, layoutSubviews derives the bar's frame from it, and drawRect fills that frame according
 * to m_progress.
 */
#include "cloud/ads/VideoProgressView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cloud/ads/AdsUtils.h"
#include "cloud/loginui/Painter.h"

namespace qcs::ads {

VideoProgressView::VideoProgressView() : m_label(std::make_shared<ui::Label>()) {
    const bool pad = AdsUtils::interfaceIdiomIsIpad();
    m_label->setName("ads_progressbar_timer_bg");
    m_label->setTextColor(0xFFFFFFFFu);
    m_label->setBackgroundColor(0x99000000u);
    m_label->setAlignment(ui::Label::AlignCenter);
    m_label->setLineBreakMode(ui::Label::Clip);
    m_label->setFrame(pad ? ui::Rect{0, 0, 60, 36} : ui::Rect{0, 0, 40, 24});
    m_label->setFont("OpenSans", pad ? 20 : 13);
    addSubview(m_label);
}

void VideoProgressView::reset() {
    m_label->setText("");
    m_progress = 0;
}

void VideoProgressView::setElapsedTime(int seconds) {
    const int s = std::max(seconds, 0);
    // The minutes wrap at 60, so the longest text is "59:59", well within the buffer. For example,
    // 3725 s is 62 minutes and 5 seconds and shows as "2:05".
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", (s / 60) % 60, s % 60);
    m_label->setText(text);
}

void VideoProgressView::setProgress(float progress) {
    // std::clamp would let NaN through, so non-finite values are caught first; infinity also
    // becomes 0, not 1.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
}

void VideoProgressView::layoutSubviews() {
    const ui::Rect label = m_label->frame();
    const float x = label.width + (AdsUtils::interfaceIdiomIsIpad() ? 23 : 15);
    // On a phone the label is 40 by 24, so the bar starts at x = 55 and y = (24 - 9) / 2 = 7.5
    // before integral(). A view narrower than x gets a bar of width 0, not a negative one.
    m_bar = ui::Rect{x, (label.height - BAR_HEIGHT) / 2, std::max(0.0f, frame().width - x), BAR_HEIGHT}.integral();
}

void VideoProgressView::drawRect(ui::Painter& painter, ui::Point origin) {
    const ui::Rect track{origin.x + m_bar.x, origin.y + m_bar.y, m_bar.width, m_bar.height};
    painter.fillRect(0xFFBFBFBFu, track);
    // Painted over the track, so it must come second: a track 200 wide at progress 0.25 gets 50
    // filled.
    painter.fillRect(0xFF404040u, {track.x, track.y, track.width * m_progress, track.height});
}

}  // namespace qcs::ads
