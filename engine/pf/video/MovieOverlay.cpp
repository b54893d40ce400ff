/*
 * Holds a picture's size, its alpha and one main-loop timer that fades it out. Setting full alpha
 * with the timer flag arms the timer; when it fires, alpha goes to 0 with a fade length. The new
 * alpha is stored at once, and the animation's seconds are only recorded beside it.
 */
#include "engine/pf/video/MovieOverlay.h"

#include <algorithm>
#include <cmath>

#include "engine/framework/linux/MainLoop.h"
#include "engine/img/ImageReader.h"
#include "engine/io/AppFolders.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace pf {

namespace {

const double FADE_OUT_SECONDS = 0.5;

framework::MainLoop* requireLoop() {
    framework::MainLoop* l = framework::MainLoop::getCurrent();
    if (l == nullptr) throw lang::Exception(lang::Format("Movie overlays need the host's main loop"));
    return l;
}

}  // namespace

MovieOverlay::MovieOverlay(const std::string& image) : m_loop(requireLoop()), m_image(image) {
    imageSize(image, m_imageWidth, m_imageHeight);
    m_frame.width = m_imageWidth;
    m_frame.height = m_imageHeight;
}

MovieOverlay::~MovieOverlay() {
    // The timer's callback holds a bare this, so it must not outlive the object.
    cancelTimer();
}

void MovieOverlay::imageSize(const std::string& name, float& width, float& height) {
    width = height = 0;
    if (name.empty()) return;
    // A missing file, or one that throws while being read, moves on to the next candidate.
    for (const std::string& candidate : {name, name + ".png"}) {
        try {
            io::checkRelativePath(candidate);
            if (!io::isFile(io::rootPath(io::getBundleRoot(), candidate))) continue;
            lang::Ptr<io::InputStream> in(new io::BundleInputStream(candidate));
            img::ImageReader reader(in, io::getFileFormat(candidate));
            width = static_cast<float>(reader.getWidth());
            height = static_cast<float>(reader.getHeight());
            return;
        } catch (const std::exception&) {
            // Not an image that reads: no picture, no size.
        }
    }
}

void MovieOverlay::setVisibility(float visibility, bool withTimer, double animationSeconds) {
    setAlpha(visibility, animationSeconds);
    // At full alpha without the flag, a timer already running is left to run.
    if (visibility != 1.0f) {
        cancelTimer();
    } else if (withTimer) {
        startTimer();
    }
}

void MovieOverlay::startTimer() {
    cancelTimer();
    const double seconds = timeoutSeconds();
    // 2.5 seconds become 2500000; the cap keeps llround in range, and zero, negative or NaN give
    // 1.
    const uint64_t micros =
        seconds > 0 ? std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(std::min(seconds, 1e9) * 1e6))) : 1;
    m_timer = m_loop->addTimer(micros, [this] {
        // Cleared first: a fired timer no longer counts for hasTimer or cancelTimer.
        m_timer = 0;
        onTimeout();
    });
}

void MovieOverlay::cancelTimer() {
    if (m_timer == 0) return;
    m_loop->cancelTimer(m_timer);
    m_timer = 0;
}

void MovieOverlay::onTimeout() {
    setAlpha(0.0f, FADE_OUT_SECONDS);
    cancelTimer();
}

}  // namespace pf
