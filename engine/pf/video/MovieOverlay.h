#pragma once

#include <cstdint>
#include <string>

#include "engine/lang/Object.h"
#include "engine/pf/video/TSVideoPlayerView.h"

namespace framework {
class MainLoop;
}

namespace pf {

// A picture laid over the movie that fades out by itself: the common part
// of overlay buttons and layers. Its timer runs on the host's main loop.
class MovieOverlay : public lang::Object {
public:
    // Throws when there is no main loop.
    explicit MovieOverlay(const std::string& image);
    ~MovieOverlay() override;
    MovieOverlay(const MovieOverlay&) = delete;
    MovieOverlay& operator=(const MovieOverlay&) = delete;

    // Alpha 0 or 1; anything but 1 cancels the timer, 1 with the timer flag
    // starts it.
    void setVisibility(float visibility, bool withTimer, double animationSeconds = 0);
    // Cancels any timer, then fades out after timeoutSeconds.
    void startTimer();
    void cancelTimer();
    bool hasTimer() const { return m_timer != 0; }

    float getAlpha() const { return m_alpha; }
    // Seconds of the last alpha change's animation (0: at once).
    double getLastAnimation() const { return m_animation; }
    const TSVideoPlayerView::Frame& getFrame() const { return m_frame; }
    void setFrame(const TSVideoPlayerView::Frame& frame) { m_frame = frame; }
    bool isInMovieView() const { return m_inMovieView; }
    void setInMovieView(bool in) { m_inMovieView = in; }
    const std::string& getImage() const { return m_image; }
    float getImageWidth() const { return m_imageWidth; }
    float getImageHeight() const { return m_imageHeight; }

    // The size of an image of the bundle by name (as given, else with
    // ".png"); 0 x 0 when there is none that reads.
    static void imageSize(const std::string& name, float& width, float& height);

protected:
    // Seconds until the next fade-out.
    virtual double timeoutSeconds() = 0;
    void setAlpha(float alpha, double animationSeconds) {
        m_alpha = alpha;
        m_animation = animationSeconds;
    }

private:
    void onTimeout();

    framework::MainLoop* m_loop;
    std::string m_image;
    float m_imageWidth = 0, m_imageHeight = 0;
    TSVideoPlayerView::Frame m_frame;
    float m_alpha = 1;
    double m_animation = 0;
    bool m_inMovieView = false;
    uint64_t m_timer = 0;
};

}  // namespace pf
