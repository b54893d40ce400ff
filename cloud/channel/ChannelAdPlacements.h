#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qcs {
class Identity;
}

namespace channel {

// The few operations of the cloud ads manager that the channel uses, as a
// seam: the ads manager is made through the factory, so the channel runs
// against whichever ads manager the program installs (tests install a
// recording one). Without a factory no ads manager can be made and the
// channel runs without ads. Main thread only, except that state reports
// arrive on the thread on which the ads manager delivers them.
class ChannelAdPlacements {
public:
    // Ad states as the ads manager reports them.
    enum State { HIDDEN = 0, SHOWN = 1, EXPANDED = 2, READY = 3, FAILED = 4 };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onAdStateChanged(const std::string& placement, int state) = 0;
        virtual void onAdSizeChanged(const std::string& placement, int width, int height) = 0;
        virtual int onAdAction(const std::string& placement, const std::string& action) = 0;
    };

    virtual ~ChannelAdPlacements() = default;

    // Null detaches: no report is made afterwards.
    virtual void setListener(Listener* listener) = 0;
    // Without a renderer of its own.
    virtual void addPlacement(const std::string& placement) = 0;
    virtual bool show(const std::string& placement) = 0;
    virtual void setPlacementParameters(const std::string& placement,
                                        const std::map<std::string, std::string>& parameters) = 0;
    virtual void setPlacementContext(const std::string& placement,
                                     const std::map<std::string, std::string>& context) = 0;
    virtual void refresh(const std::string& placement) = 0;

    // Makes an ads manager for the identity and the view's size in pixels;
    // may throw qcs::CloudServiceException when it cannot.
    using Factory = std::function<std::unique_ptr<ChannelAdPlacements>(qcs::Identity* identity, int width, int height)>;
    // An empty factory restores the default (no ads manager).
    static void setFactory(Factory factory);
    // Throws qcs::CloudServiceException when no factory is installed.
    static std::unique_ptr<ChannelAdPlacements> create(qcs::Identity* identity, int width, int height);
};

}  // namespace channel
