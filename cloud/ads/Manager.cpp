/*
 * Runs ad placements, each a record in one map with a requester, a view and timers for retry and
 * display. A fetch is queued on the dispatcher; its result comes back to onRequestStateChanged(),
 * which makes or reuses a view and loads it. The view reports through onStateChanged(), where a
 * hide or failure decides when to fetch again. Tracking goes out through the dispatcher too, and
 * its answers settle pending rewards in onTrackingEvent(). Calls to views and listeners can come
 * back into this code, so methods hold the view by its own pointer and look records up again by
 * name afterwards.
 */
#include "cloud/ads/Manager.h"

#include <utility>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/DeviceQueries.h"
#include "cloud/ads/EmbeddedBrowser.h"
#include "cloud/ads/ToInt.h"
#include "cloud/ads/TrackingAddress.h"
#include "cloud/ads/ViewFactory.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/TaskDispatcher.h"
#include "engine/lang/Clock.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpStatusText.h"
#include "engine/pf/Launcher.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/Manager";
// A loaded ad older than this is fetched again at a new session.
constexpr int64_t SESSION_REFRESH_MS = 3600000;
// The retry after a failed fetch that names no time.
constexpr int32_t DEFAULT_RETRY_SECONDS = 60;
// Tracking of other parties: bounded like every request of ours.
constexpr int THIRD_PARTY_TIMEOUT_MS = 30000;
// 64 << 10 is 65536 bytes, or 64 KiB.
constexpr uint64_t THIRD_PARTY_MAX_BODY = uint64_t(64) << 10;
// 10 * 1024 * 1024 bytes, or 10 MiB.
constexpr uint32_t CACHE_BYTES = 10485760;
// At this progress (per cent) a rewarded ad counts as watched.
constexpr int32_t REWARD_PERCENT = 96;

void logError(const char* function, int line, const std::string& text) {
    lang::log::write(TAG, __FILE__, function, line, lang::log::LEVEL_ERROR, "%s", text.c_str());
}

}  // namespace

// It is also the listener handed to the views it makes. A view is recognised by its pointer, so a
// report from one that no record holds any more does nothing beyond a possible log line.
class Manager::Impl final : public ViewListener {
public:
    Impl(const lang::Ptr<Identity>& identity, Options options)
        : m_options(std::move(options)), m_config(new Config(identity, m_options.clock)) {
        // Hooks the caller left empty get the real implementations; those it set are kept.
        if (!m_options.viewMaker) m_options.viewMaker = &ViewFactory::createView;
        if (!m_options.embeddedOpener) m_options.embeddedOpener = EmbeddedBrowser::opener();
        m_dispatcher = new TaskDispatcher();
        ConversionTracker::track(identity);
    }

    ~Impl() {
        m_cache = nullptr;
        // Waits for the queued tasks, which hold their requesters themselves.
        m_dispatcher = nullptr;
        // The records' links go with them: events still queued reach nobody.
        ads.clear();
    }

    // Milliseconds, from the caller's clock when one was given. Times in the records compare only
    // with this, not with the clock directly.
    int64_t now() const {
        return m_options.clock ? m_options.clock() : static_cast<int64_t>(lang::currentTimeMillis());
    }

    Ad* find(const std::string& placement) {
        auto it = ads.find(placement);
        return it == ads.end() ? nullptr : &it->second;
    }

    // The placement whose record holds view; nullptr when none.
    std::pair<const std::string*, Ad*> find(View* view) {
        // Records without a view hold a null pointer, so without this test a null view would match
        // the first of them.
        if (view == nullptr) return {nullptr, nullptr};
        for (auto& [name, ad] : ads)
            if (ad.view.get() == view) return {&name, &ad};
        return {nullptr, nullptr};
    }

    // --- registration and fetching

    Ad& createAd(const std::string& placement) {
        // The map makes the record in place and its address stays put, so the reference can be
        // returned. The callbacks below carry or receive the placement's name and look the record
        // up when they run.
        Ad& ad = ads[placement];
        ad.requester = new AdRequester(placement, m_config);
        ad.stateLink = lang::event::listen(
            ad.requester->stateChanged,
            [this](const std::string& name, AdRequester::State state, const Description& description) {
                onRequestStateChanged(name, state, description);
            });
        ad.trackingLink = lang::event::listen(
            ad.requester->trackingDone,
            [this](const std::string& name, const std::string& path, bool succeeded, std::string voucher) {
                onTrackingEvent(name, path, succeeded, voucher);
            });
        ad.retryTimer.setCallback([this, placement] {
            if (Ad* record = find(placement)) {
                // The flag outlives this call: when the view is still visible or not yet consumed,
                // refreshIfDue() does nothing now, and the next hide tries again.
                record->retryDue = true;
                refreshIfDue(placement);
            }
        });
        return ad;
    }

    void request(Ad& ad) {
        // The task takes its own hold on the requester and copies of the numbers. It never touches
        // the record, so the record may change while the task waits.
        lang::Ptr<AdRequester> requester = ad.requester;
        const int32_t width = ad.width, height = ad.height;
        const bool passback = ad.passback;
        m_dispatcher->enqueue([requester, width, height, passback] { requester->fetch(width, height, passback); });
    }

    void queue(Ad& ad, std::function<void(AdRequester&)> task) {
        // Tasks receive the requester as an argument and run later, so callers capture ids and
        // numbers by value.
        if (!ad.requester) return;
        lang::Ptr<AdRequester> requester = ad.requester;
        m_dispatcher->enqueue([requester, task] { task(*requester); });
    }

    void refreshIfDue(const std::string& placement) {
        Ad* ad = find(placement);
        if (ad == nullptr || !ad->retryDue) return;
        // A view is taken away only once it has been consumed and is off the screen. Until then
        // retryDue stays set, and it is cleared when a new ad has loaded into a view.
        if (ad->view) {
            lang::Ptr<View> view = ad->view;
            if (view->isVisible() || !ad->consumed) return;
            view->reset();
        }
        request(*ad);
    }

    void applyConfigCounter(Ad& ad) {
        const int32_t n = toInt(ad.description, "configCounter");
        if (n < 1) {
            ad.configCounter = 0;
            ad.showsLeft = 0;
            return;
        }
        ad.configCounter = n;
        // A view that is reused keeps its remaining shows, capped by the new count: with 2 left, a
        // count of 5 keeps 2 and a count of 1 leaves 1. With none left, the full count applies.
        ad.showsLeft = ad.showsLeft <= 0 ? n : std::min(n, ad.showsLeft);
    }

    lang::Ptr<ContentCache> getContentCache() {
        // Made on first use and then shared by the views of all placements; the user agent header
        // is read only at that moment.
        if (!m_cache) {
            m_cache = new ContentCache("quilmAdsCache", CACHE_BYTES);
            const std::string userAgent = AdRequester::getUserAgentHeader();
            if (!userAgent.empty()) m_cache->setHeaders({userAgent});
        }
        return m_cache;
    }

    void onRequestStateChanged(const std::string& placement, AdRequester::State state,
                               const Description& description) {
        Ad* ad = find(placement);
        if (ad == nullptr) return;
        ad->description = description;
        if (state == AdRequester::LOADED) {
            // The old view is kept only if it has a reuse test and that test accepts the new
            // description. Otherwise it is replaced, and the counters are zeroed so that
            // applyConfigCounter() starts from the full count.
            if (!ad->view || !ad->view->reuseTest || !ad->view->reuseTest(ad->description)) {
                if (ad->view) {
                    ad->configCounter = 0;
                    ad->showsLeft = 0;
                }
                ad->view = m_options.viewMaker(placement, this, *ad, m_config, getContentCache());
            }
            if (!ad->view) {
                ad->configCounter = 0;
                ad->showsLeft = 0;
                if (m_listener) m_listener->onAdStateChanged(placement, FAILED);
            } else {
                applyConfigCounter(*ad);
                // Reset before load(), which may report a state at once: onStateChanged() must
                // already see the new ad as unused and no retry as due.
                ad->consumed = false;
                ad->retryDue = false;
                lang::Ptr<View> view = ad->view;
                view->load(ad->description);
            }
            if (Ad* still = find(placement)) still->loadedAt = now();
        } else if (state == AdRequester::FAILED) {
            const int32_t seconds = toInt(ad->description, "nextAvailableSeconds", DEFAULT_RETRY_SECONDS);
            if (ad->view) {
                // hide() clears the show request, so it is saved and put back: the caller's wish
                // to show outlives the failed fetch.
                const bool requested = ad->showRequested;
                hide(placement);
                ad->view = nullptr;
                ad->showRequested = requested;
            }
            // A value below 1 starts no retry, and the placement then waits for refresh() or a new
            // session.
            if (seconds >= 1) ad->retryTimer.start(seconds);
            if (m_listener) m_listener->onAdStateChanged(placement, FAILED);
        }
    }

    // --- showing

    bool canShow(Ad& self) {
        // Decides whether self may take the screen, and clears the way for it. The first placement
        // in name order that is visible, rotating or requested settles the answer; with none, self
        // may show.
        const int32_t mine = toInt(self.description, "priority");
        for (auto& [name, ad] : ads) {
            const bool visible = ad.view && ad.view->isVisible();
            if (!visible && !ad.rotating && !ad.showRequested) continue;
            if (visible) {
                // An equal priority keeps its place: against a visible ad of priority 5, a 5 is
                // refused, while a 6 hides it and goes on.
                if (toInt(ad.description, "priority") >= mine) return false;
                lang::Ptr<View> view = ad.view;
                if (!view->hide()) return false;
            }
            // Also stops the other placement's display timer and drops its request, which would
            // otherwise bring it back later.
            hide(name);
            return true;
        }
        return true;
    }

    bool scheduleDisplayTimer(const std::string& placement, Ad& ad) {
        // Starts the display timer and returns true when the ad must first wait out its interval.
        // On false the caller may show now, and a running timer counts the display time d. Videos
        // and ads without a display time get no timer.
        if (textOf(ad.description, "contentType") == "video") return false;
        const int32_t d = toInt(ad.description, "adDisplaySeconds");
        if (d <= 0) return false;
        int32_t i = 0;
        if (textOf(ad.description, "adType") == "banner") {
            i = toInt(ad.description, "adDisplayIntervalSeconds");
            // Only a banner with an interval rotates; another ad with a display time is hidden
            // once when that time ends.
            ad.rotating = i > 0;
        }
        ad.displayTimer.setCallback([this, placement, i, d] { rotate(placement, i, d); });
        int64_t wait = 0;
        // m_lastHiddenAt is shared by all placements, so the pause counts from the last hide of
        // any ad. With an interval of 30 and a hide 10 seconds ago, 20 seconds remain; after 30
        // seconds or more the ad need not wait.
        if (i >= 1 && m_lastHiddenAt > 0) wait = i - (now() - m_lastHiddenAt) / 1000;
        ad.displayTimer.start(wait > 0 ? static_cast<int>(wait) : d);
        return wait > 0;
    }

    void rotate(const std::string& placement, int32_t i, int32_t d) {
        Ad* ad = find(placement);
        // The timer may fire after a failed fetch has dropped the view.
        if (ad == nullptr || !ad->view) return;
        lang::Ptr<View> view = ad->view;
        // Each call switches to the other phase: a visible ad is hidden for i seconds, a hidden
        // one is shown for d seconds. With i at 0 the timer is not started again after the hide.
        if (view->isVisible()) {
            view->hide();
            if (i > 0)
                if (Ad* still = find(placement)) still->displayTimer.start(i);
        } else if (view->show()) {
            if (Ad* still = find(placement)) still->displayTimer.start(d);
        }
    }

    // Steps 4 to 7 of show.
    bool showView(const std::string& placement, Ad& ad) {
        if (scheduleDisplayTimer(placement, ad)) {
            ad.showRequested = true;
            return false;
        }
        if (ad.showRequested && !ad.rotating) {
            ad.showRequested = false;
            ad.displayTimer.stop();
            return false;
        }
        lang::Ptr<View> view = ad.view;
        const bool shown = view->show();
        // A rotating placement stays requested between its turns, so canShow() goes on counting it
        // as a rival.
        ad.showRequested = ad.rotating;
        if (shown) return true;
        // Nothing is on the screen to be hidden after d seconds. A rotating ad keeps its timer,
        // whose next call tries the show again.
        if (!ad.rotating) ad.displayTimer.stop();
        return false;
    }

    bool show(const std::string& placement) {
        Ad* ad = find(placement);
        if (ad == nullptr) return false;
        if (!canShow(*ad)) return false;
        if (!ad->view) {
            ad->showRequested = true;
            return false;
        }
        return showView(placement, *ad);
    }

    void hide(const std::string& placement) {
        Ad* ad = find(placement);
        if (ad == nullptr) return;
        if (ad->view) {
            // Held here because the view's own report can lead to the record letting it go while
            // hide() is still running.
            lang::Ptr<View> view = ad->view;
            view->hide();
        }
        // Hiding ends the rotation as well, so an ad hidden by the caller does not return by
        // itself.
        ad->displayTimer.stop();
        ad->rotating = false;
        ad->showRequested = false;
    }

    void refresh(const std::string& placement) {
        Ad* ad = find(placement);
        // A fetch under way is not doubled, and a view in use is left alone; in both cases the
        // call has no effect.
        if (ad == nullptr || ad->requester->getState() == AdRequester::LOADING) return;
        if (ad->view && ad->view->isInUse()) return;
        // The fetch below replaces the planned retry, which would otherwise ask a second time.
        ad->retryTimer.stop();
        hide(placement);
        if (ad->view) {
            lang::Ptr<View> view = ad->view;
            view->reset();
        }
        request(*ad);
    }

    void startSession() {
        m_config->startSession();
        std::vector<std::string> due;
        const int64_t at = now();
        for (auto& [name, ad] : ads) {
            const AdRequester::State state = ad.requester->getState();
            // Loaded ads are fetched again only when older than 3600000 ms: one of 59 minutes
            // stays, one of 61 minutes goes.
            if (state == AdRequester::FAILED ||
                (state == AdRequester::LOADED && at - ad.loadedAt > SESSION_REFRESH_MS))
                due.push_back(name);
        }
        // Done after the walk, because refresh() hides views and so can reach the listener, which
        // may add placements.
        for (const std::string& name : due) refresh(name);
        ConversionTracker::track(m_config->getIdentity());
    }

    // --- view reports

    void onStateChanged(View* view, int32_t state) override {
        auto [name, ad] = find(view);
        if (ad == nullptr) return;
        // The name is copied and the view held for the whole call, since the listeners below can
        // change the record that both came from.
        const std::string placement = *name;
        lang::Ptr<View> held = ad->view;
        if (state == HIDDEN) {
            m_lastHiddenAt = now();
            // The impression of a rewardable ad waits for the view to hide. Sending it now and
            // setting rewardPending lets the answer confirm or deny the reward in
            // onTrackingEvent().
            if (ad->pendingRewardTracking) {
                std::function<void()> task = std::move(ad->pendingRewardTracking);
                ad->pendingRewardTracking = nullptr;
                m_dispatcher->enqueue(task);
                ad->rewardPending = true;
                if (m_rewardListener) m_rewardListener->onRewardResult(placement, RewardListener::COMPLETED, "");
            }
        }
        if (m_listener) m_listener->onAdStateChanged(placement, state);
        // The listener may have changed the record's view meanwhile.
        ad = find(placement);
        if (ad == nullptr || ad->view.get() != view) return;
        switch (state) {
        case EXPANDED:
            // Rotation must not hide an ad that the player has expanded.
            ad->displayTimer.stop();
            return;
        case READY:
            if (ad->showRequested && ad->requester->getState() == AdRequester::LOADED) showView(placement, *ad);
            return;
        case HIDDEN:
        case FAILED:
            break;
        default:
            return;
        }
        // A rotating ad is expected to hide between its turns, so its timer and request survive.
        if (!ad->rotating) {
            ad->displayTimer.stop();
            ad->rotating = false;
            ad->showRequested = false;
        }
        bool passback = false;
        if (state == FAILED) {
            ad->configCounter = 0;
            ad->showsLeft = 0;
            passback = ad->description.count("passback") > 0;
        } else if (ad->configCounter >= 1) {
            // The old value is compared, then lowered. With 3 shows left, the first two hides see
            // 3 and 2 and go on; the third sees 1 and asks for a new ad, leaving 0.
            passback = ad->showsLeft-- <= 1;
        }
        if (passback) {
            // All three are set so that refreshIfDue() below fetches without waiting for the retry
            // timer and the request carries the passback flag.
            ad->consumed = true;
            ad->retryDue = true;
            ad->passback = true;
        } else if (!ad->consumed) {
            // Only the first hide of a loaded ad starts the wait for the next one; later hides
            // must not push it back.
            ad->consumed = true;
            const int32_t seconds = toInt(ad->description, "nextAvailableSeconds");
            if (seconds >= 1) ad->retryTimer.start(seconds);
        }
        refreshIfDue(placement);
        // The flag is meant for one request only. request() has copied it by now, so clearing it
        // does not change a queued fetch.
        if (Ad* still = find(placement)) still->passback = false;
    }

    void onSizeChanged(View* view, int32_t width, int32_t height) override {
        auto [name, ad] = find(view);
        if (ad != nullptr && m_listener) m_listener->onAdSizeChanged(*name, width, height);
    }

    // --- tracking, rewards and links

    void trackLink(View* view, const std::string& linkId) override {
        auto [name, ad] = find(view);
        if (ad == nullptr) return;
        // A view that names no link stands for the ad's main one. The same rule holds for ad ids
        // below.
        const std::string id = linkId.empty() ? textOf(ad->description, "linkId") : linkId;
        queue(*ad, [id](AdRequester& requester) { requester.trackLink(id); });
    }

    void trackLinkProgress(View* view, int32_t progress, const std::string& linkId) override {
        auto [name, ad] = find(view);
        if (ad == nullptr) return;
        const std::string id = linkId.empty() ? textOf(ad->description, "linkId") : linkId;
        queue(*ad, [id, progress](AdRequester& requester) { requester.trackLink(id, progress); });
    }

    void trackImpression(View* view, const std::string& adId) override {
        auto [name, ad] = find(view);
        if (ad == nullptr || !ad->requester) return;
        const std::string id = adId.empty() ? textOf(ad->description, "adId") : adId;
        lang::Ptr<AdRequester> requester = ad->requester;
        std::function<void()> task = [requester, id] { requester->trackImage(id); };
        // Kept in the record until the view hides, when onStateChanged() sends it; a second
        // impression before that replaces the first.
        if (textOf(ad->description, "rewardable") == "true")
            ad->pendingRewardTracking = task;
        else
            m_dispatcher->enqueue(task);
    }

    void trackVideoProgress(View* view, int32_t percentage, const std::string& adId) override {
        auto [name, ad] = find(view);
        if (ad == nullptr || !ad->requester) return;
        const std::string placement = *name;
        const std::string id = adId.empty() ? textOf(ad->description, "adId") : adId;
        queue(*ad, [id, percentage](AdRequester& requester) { requester.trackVideo(id, percentage); });
        if (textOf(ad->description, "rewardable") != "true") return;
        // A negative progress is no proof of watching: it never rewards.
        const bool completed = percentage >= REWARD_PERCENT;
        // At 95 per cent the result is NOT_COMPLETED; at 96 it is COMPLETED and the server's
        // answer is awaited. A later, lower report withdraws the wait.
        ad->rewardPending = completed;
        if (m_rewardListener)
            m_rewardListener->onRewardResult(
                placement, completed ? RewardListener::COMPLETED : RewardListener::NOT_COMPLETED, "");
    }

    void track3rdParty(View* view, const std::string& url) override {
        auto [name, ad] = find(view);
        if (ad == nullptr) return;
        if (!isAcceptableTrackingAddress(url)) {
            lang::log::write(TAG, __FILE__, "track3rdParty", __LINE__, lang::log::LEVEL_ERROR,
                             "Refused 3rd party tracking address of %s", name->c_str());
            return;
        }
        // Read here, so the task carries its own copy along with the address and needs nothing of
        // this object.
        const std::string header = AdRequester::getUserAgentHeader();
        m_dispatcher->enqueue([url, header] {
            try {
                lang::Ptr<net::HttpRequest> http(new net::HttpRequest());
                http->setTimeout(THIRD_PARTY_TIMEOUT_MS);
                http->setMaxBodySize(THIRD_PARTY_MAX_BODY);
                // Every hop is held to the address rules, not the first only.
                http->setRedirectCheck(isAcceptableTrackingAddress);
                if (!header.empty()) http->setHeader(header);
                const net::HttpResponse response = http->executeGet(url);
                // Thrown only to reach the log below: a failed event is not sent again, and
                // nothing may escape the task.
                if (response.status < 200 || response.status > 299)
                    throw CloudServiceException(net::getHttpStatusText(response.status), response.status);
            } catch (const std::exception& e) {
                lang::log::write(TAG, __FILE__, "track3rdParty", __LINE__, lang::log::LEVEL_ERROR,
                                 "Failed to send 3rd party tracking event: %s. URI: %s", e.what(), url.c_str());
            }
        });
    }

    void openLink(View* view, const std::string& url, bool embeddable) override {
        auto [name, ad] = find(view);
        // Only the view of a placement opens links (one it let go opens nothing).
        if (ad == nullptr) return logError("openLink", __LINE__, "openLink() called for a view of no placement");
        handleUrl(*name, url, embeddable);
    }

    void onTrackingEvent(const std::string& placement, const std::string& path, bool succeeded,
                         const std::string& voucher) {
        // The answer to a click says nothing about a reward, so it must not use up the pending
        // one.
        if (path == "track/link") return;
        Ad* ad = find(placement);
        if (ad == nullptr || !ad->rewardPending) return;
        // Cleared before the listener is called, so one completion gets one verdict even if the
        // listener calls back in. Further answers find nothing pending.
        ad->rewardPending = false;
        if (m_rewardListener)
            m_rewardListener->onRewardResult(
                placement, succeeded ? RewardListener::CONFIRMED : RewardListener::NOT_CONFIRMED, voucher);
    }

    void trackEvent(const std::string& placement, int32_t event, const std::string& id) {
        Ad* ad = find(placement);
        if (ad == nullptr) return logError("trackEvent", __LINE__, "trackEvent() called for an unknown placement");
        if (ad->renderer == nullptr)
            return logError("trackEvent", __LINE__, "trackEvent() called for a placement w/o a renderer");
        // 1 tracks a link and 0 an image; other values do nothing. Both need a placement
        // registered with a renderer, since views report their own events.
        if (event == 1) queue(*ad, [id](AdRequester& requester) { requester.trackLink(id); });
        if (event == 0) queue(*ad, [id](AdRequester& requester) { requester.trackImage(id); });
    }

    void handleClick(const std::string& placement) {
        Ad* ad = find(placement);
        if (ad == nullptr)
            return logError("handleClick", __LINE__, "handleClick() called for an unknown placement");
        if (ad->renderer == nullptr)
            return logError("handleClick", __LINE__, "handleClick() called for a placement w/o a renderer");
        const std::string link = textOf(ad->description, "link");
        if (link.empty()) return;
        // Read before the link is handled: the listener may act on the placement, and the click
        // must be tracked under the ad that was clicked.
        const std::string linkId = textOf(ad->description, "linkId");
        handleUrl(placement, link, textOf(ad->description, "linkEmbeddable") == "true");
        if (Ad* still = find(placement)) queue(*still, [linkId](AdRequester& requester) { requester.trackLink(linkId); });
    }

    void handleUrl(const std::string& placement, const std::string& url, bool embeddable) {
        static const std::string ACTION_PREFIX = "quilm://";
        if (!startsWith(url, ACTION_PREFIX)) return openUrl(url, embeddable);
        const std::string rest = url.substr(ACTION_PREFIX.size());
        // Splits at the first semicolon: after the prefix, "buy;page" gives the action "buy" and
        // the target "page". Without a semicolon the target is empty, and openUrl() ignores it.
        const size_t semicolon = rest.find(';');
        const std::string action = rest.substr(0, semicolon);
        const std::string target = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
        // A listener that returns true has dealt with the action: the ad is hidden and the target
        // stays unopened. Otherwise the target serves as the fallback.
        if (!action.empty() && m_listener && !placement.empty() && m_listener->onAdAction(placement, action)) {
            hide(placement);
            return;
        }
        openUrl(target, embeddable);
    }

    void openUrl(const std::string& url, bool embeddable) {
        if (url.empty()) return;
        // The prefix test covers https too. An embedded opener that returns false leaves the
        // address to the launcher below.
        if (embeddable && startsWith(url, "http") && m_options.embeddedOpener && m_options.embeddedOpener(url))
            return;
        // The launcher refuses every scheme the system must not open.
        lang::Ptr<pf::Launcher> launcher(new pf::Launcher());
        launcher->openURL(url);
    }

    // Declared before m_config, whose initialiser reads the clock from the options already moved
    // in here.
    Options m_options;
    const lang::Ptr<Config> m_config;
    // Records are added but not removed before the destructor, and a std::map does not move its
    // elements. Pointers to a record therefore stay good, though the view inside it may change.
    std::map<std::string, Ad> ads;
    // Both listeners are plain pointers, not owned. Null turns the reports off, so a listener that
    // goes away first must be unset.
    Manager::Listener* m_listener = nullptr;
    RewardListener* m_rewardListener = nullptr;
    int64_t m_lastHiddenAt = 0;
    lang::Ptr<ContentCache> m_cache;
    // Last: it goes first, waiting for the tasks that still run.
    lang::Ptr<TaskDispatcher> m_dispatcher;
};

Manager::Manager(const lang::Ptr<Identity>& identity) : Manager(identity, Options()) {}

Manager::Manager(const lang::Ptr<Identity>& identity, Options options)
    : m_impl(std::make_unique<Impl>(identity, std::move(options))) {}

Manager::~Manager() = default;

void Manager::addPlacement(const std::string& placement, Renderer* renderer) {
    // A name already registered keeps its record and renderer; the second call changes nothing.
    if (placement.empty() || m_impl->find(placement)) return;
    Ad& ad = m_impl->createAd(placement);
    if (renderer) ad.renderer = renderer;
    m_impl->request(ad);
}

void Manager::addPlacementWithGeometry(const std::string& placement, int32_t x, int32_t y, int32_t width,
                                       int32_t height) {
    if (placement.empty() || m_impl->find(placement)) return;
    Ad& ad = m_impl->createAd(placement);
    // The size must be in the record before request(), which copies width and height into the
    // queued task.
    ad.x = x;
    ad.y = y;
    ad.width = width;
    ad.height = height;
    m_impl->request(ad);
}

void Manager::startSession() {
    m_impl->startSession();
}

bool Manager::show(const std::string& placement) {
    return m_impl->show(placement);
}

void Manager::hide(const std::string& placement) {
    m_impl->hide(placement);
}

void Manager::refresh(const std::string& placement) {
    m_impl->refresh(placement);
}

void Manager::setListener(Listener* listener) {
    m_impl->m_listener = listener;
}

void Manager::setRewardListener(RewardListener* listener) {
    m_impl->m_rewardListener = listener;
}

void Manager::setCustomerParameters(const std::map<std::string, std::string>& parameters) {
    m_impl->m_config->setCustomerParameters(parameters);
}

void Manager::setPlacementParameters(const std::string& placement,
                                     const std::map<std::string, std::string>& parameters) {
    // Kept by the configuration under the name, so unlike a context it can be set before the
    // placement is added.
    if (!placement.empty()) m_impl->m_config->setPlacementParameters(placement, parameters);
}

void Manager::setPlacementContext(const std::string& placement, const std::map<std::string, std::string>& context) {
    if (Ad* ad = m_impl->find(placement)) ad->requester->setContext(context);
}

void Manager::handleClick(const std::string& placement) {
    m_impl->handleClick(placement);
}

void Manager::trackEvent(const std::string& placement, int32_t event, const std::string& id) {
    m_impl->trackEvent(placement, event, id);
}

// Null for an unknown placement. The record belongs to the manager, and the pointer holds until
// the manager is destroyed.
const Ad* Manager::getAd(const std::string& placement) const {
    return m_impl->find(placement);
}

const lang::Ptr<Config>& Manager::getConfig() const {
    return m_impl->m_config;
}

}  // namespace qcs::ads
