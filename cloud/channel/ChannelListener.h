#pragma once

#include <string>

namespace channel {

// What the channel controller reports to its owner (the game's channel
// service). Every call comes on the main thread.
class ChannelListener {
public:
    virtual ~ChannelListener() = default;

    // The configuration fetch failed, the view failed to load, or a video
    // request failed.
    virtual void onChannelLoadingFailed() = 0;
    // The view became visible.
    virtual void onChannelShown() = 0;
    // The page asked to show its credits.
    virtual void onShowCredits() = 0;
    // The shown view was closed.
    virtual void onChannelClosed() = 0;
    // Loading was cancelled, or the player was sent to the web site instead.
    virtual void onChannelCancelled() = 0;
    // The number of new videos changed (0 whenever the page was seen).
    virtual void onNewChannelContentUpdated(int count) = 0;
    // Once, at initialisation: the stored watch state (JSON text, may be empty).
    virtual std::string getChannelData() = 0;
    // Whenever the watch state is to be stored.
    virtual void setChannelData(const std::string& data) = 0;
};

}  // namespace channel
