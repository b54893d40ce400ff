/*
 * Stands between the ad player's controller and whoever listens to the video player. Each report
 * is forwarded at once and unchanged, with m_iface added so that the listener knows which player
 * it came from. Nothing is queued, so a listener set late does not get earlier reports.
 */
#pragma once

#include <string>

#include "cloud/ads/HVTVideoPlayerControllerDelegate.h"
#include "cloud/ads/VideoPlayer.h"

namespace qcs::ads {

// Passes the ad player's reports to the video player's listener, with the
// video player first; drops them while there is no listener.
class AdsVideoPlayerDelegate final : public HVTVideoPlayerControllerDelegate {
public:
    explicit AdsVideoPlayerDelegate(VideoPlayer* iface) : m_iface(iface) {}

    // May be changed between reports; null stops the forwarding.
    void setListener(VideoPlayer::Listener* listener) { m_listener = listener; }

    void onVideoEnded(bool error, float percentCompleted) override {
        if (m_listener) m_listener->onVideoEnded(m_iface, error, percentCompleted);
    }
    void onCustomControlClicked(const std::string& control, float percentCompleted) override {
        if (m_listener) m_listener->onCustomControlClicked(m_iface, control, percentCompleted);
    }
    void onVideoTrackEvent(const std::string& event) override {
        if (m_listener) m_listener->onVideoTrackEvent(m_iface, event);
    }
    void onEndCardReady(bool success) override {
        if (m_listener) m_listener->onEndCardReady(m_iface, success);
    }
    void onEndCardClick(const std::string& url) override {
        if (m_listener) m_listener->onEndCardClick(m_iface, url);
    }
    void onEndCardTrackEvent(const std::string& type, const std::string& id) override {
        if (m_listener) m_listener->onEndCardTrackEvent(m_iface, type, id);
    }

private:
    // Only handed on as the first argument; it is neither used nor freed here.
    VideoPlayer* m_iface;
    // Not owned, so it must be set to null before the listener goes away.
    VideoPlayer::Listener* m_listener = nullptr;
};

}  // namespace qcs::ads
