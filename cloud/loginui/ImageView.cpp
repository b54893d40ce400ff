#include "cloud/loginui/ImageView.h"

#include "cloud/loginui/Painter.h"

namespace qcs::ui {

ImageView::ImageView() : ImageView(Rect{}) {}
ImageView::ImageView(const Rect& frame) : View(frame) { m_timer.setCallback([this] { step(); }); }

namespace {

// A picture's time, a little short: the frame clock sums its steps in
// floats, and six steps of 1/60 s come to a hair under 0.1 s, which would
// keep each picture a whole frame too long.
float pictureTime(float duration, size_t pictures) {
    // The platform's default: a thirtieth of a second a picture.
    const float each = duration > 0 ? duration / float(pictures) : 1.0f / 30;
    return each - 1e-4f;
}

}  // namespace

void ImageView::startAnimating() {
    if (m_frames.empty()) return;
    m_animating = true;
    m_frame = 0;
    m_timer.start(pictureTime(m_duration, m_frames.size()));
}

void ImageView::stopAnimating() {
    m_animating = false;
    m_timer.stop();
}

void ImageView::step() {
    if (!m_animating || m_frames.empty()) return;
    m_frame = (m_frame + 1) % m_frames.size();
    m_timer.start(pictureTime(m_duration, m_frames.size()));
}

std::string ImageView::shownImage() const {
    if (m_animating && !m_frames.empty()) return m_frames[m_frame % m_frames.size()];
    return m_image;
}

void ImageView::drawRect(Painter& painter, Point origin) {
    const Rect target{origin.x, origin.y, frame().width, frame().height};
    const std::string name = shownImage();
    if (!name.empty() && painter.drawImage(name, target, m_capLeft, m_capTop)) return;
    painter.fillRect(m_fallback, target);
}

}  // namespace qcs::ui
