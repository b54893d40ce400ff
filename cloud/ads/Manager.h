#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cloud/ads/Ad.h"
#include "cloud/ads/Config.h"
#include "cloud/ads/Renderer.h"
#include "cloud/ads/RewardListener.h"
#include "cloud/ads/View.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/core/ContentCache.h"
#include "cloud/core/Identity.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

// The one object through which the game shows ads: named placements, each
// fetching its ad description on the manager's worker, shown and hidden by
// priority, display time and banner rotation, refetched after their
// "nextAvailableSeconds", as a passback, or at a new session; tracking,
// rewards and links of the views. Every call on the main thread; fetches and
// tracking run on one worker in the order queued, and reach the manager again
// through the deferred call queue.
class Manager {
public:
    // The game's callbacks. Main thread.
    class Listener {
    public:
        // state: a ViewState.
        virtual void onAdStateChanged(const std::string& placement, int32_t state) = 0;
        virtual void onAdSizeChanged(const std::string& placement, int32_t width, int32_t height) = 0;
        // An in-ad link asked for an action of the game; true: handled.
        virtual bool onAdAction(const std::string& placement, const std::string& action) = 0;

    protected:
        ~Listener() = default;
    };

    // Makes the view for a loaded description (placement, listener, record,
    // config, cache); null when no kind of view fits.
    using ViewMaker = std::function<lang::Ptr<View>(const std::string&, ViewListener*, Ad&,
                                                    const lang::Ptr<Config>&, const lang::Ptr<ContentCache>&)>;
    // Opens an address in the in-app browser; false: it could not.
    using EmbeddedOpener = std::function<bool(const std::string&)>;

    struct Options {
        // Milliseconds of the wall clock; lang::currentTimeMillis when empty.
        Config::Clock clock;
        // The views; ViewFactory::createView when empty.
        ViewMaker viewMaker;
        // Embeddable web links; when empty, the in-app browser (made on the
        // first such link and kept), or outside the game when none can be made.
        EmbeddedOpener embeddedOpener;
    };

    // Throws qcs::CloudServiceException for a null identity. Starts the
    // install's conversion tracking.
    explicit Manager(const lang::Ptr<Identity>& identity);
    Manager(const lang::Ptr<Identity>& identity, Options options);
    // Waits for the queued fetches and tracking, then drops every placement.
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Ignored for an empty or known name; else registers and fetches.
    void addPlacement(const std::string& placement, Renderer* renderer = nullptr);
    void addPlacementWithGeometry(const std::string& placement, int32_t x, int32_t y, int32_t width, int32_t height);
    // A new session: refetches the failed placements and those loaded more
    // than an hour ago.
    void startSession();
    // True when the ad became visible now.
    bool show(const std::string& placement);
    void hide(const std::string& placement);
    // Fetches anew unless a fetch runs or the view is busy.
    void refresh(const std::string& placement);
    void setListener(Listener* listener);
    void setRewardListener(RewardListener* listener);
    void setCustomerParameters(const std::map<std::string, std::string>& parameters);
    void setPlacementParameters(const std::string& placement, const std::map<std::string, std::string>& parameters);
    void setPlacementContext(const std::string& placement, const std::map<std::string, std::string>& context);
    // A click on an ad the game draws.
    void handleClick(const std::string& placement);
    // event 0: impression, 1: click, of an ad the game draws.
    void trackEvent(const std::string& placement, int32_t event, const std::string& id);

    // The placement's record, null when unknown (tests, tools).
    const Ad* getAd(const std::string& placement) const;
    const lang::Ptr<Config>& getConfig() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qcs::ads
