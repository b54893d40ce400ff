#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cloud/social/SharingRequest.h"
#include "cloud/social/SharingResponse.h"

namespace channel {

// The seam to the social sharing dialog: the channel opens its dialog
// through the factory the program installs, so it runs against whichever
// dialog the program has (tests install a recording one). Without a
// factory no dialog opens and a share ends at once, as if dismissed. Main
// thread only; the callbacks come on the main thread, at most one of them,
// once.
class ChannelSharingDialog {
public:
    using Completed = std::function<void(const std::vector<social::SharingResponse>& responses)>;
    using Dismissed = std::function<void()>;

    virtual ~ChannelSharingDialog() = default;

    using Factory = std::function<std::unique_ptr<ChannelSharingDialog>(
        int x, int y, int width, int height, const social::SharingRequest& request, Completed completed,
        Dismissed dismissed)>;
    // An empty factory restores the default (no dialog).
    static void setFactory(Factory factory);
    // Null without a factory.
    static std::unique_ptr<ChannelSharingDialog> create(int x, int y, int width, int height,
                                                        const social::SharingRequest& request,
                                                        Completed completed, Dismissed dismissed);
};

}  // namespace channel
