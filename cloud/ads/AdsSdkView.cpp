/*
 * Fills an ad slot through an outside network and keeps the slot's state from load to close.
 * load() hands the first entry of the configuration list to the bridge, whose reports come back
 * through the listener methods and become states for the view's own listener. m_ready lets show()
 * go ahead, m_presented covers the time from show() to the close, and m_shown the part the network
 * has confirmed. m_config stays after loading because the impression, click and progress reports
 * take their ids from it.
 */
#include "cloud/ads/AdsSdkView.h"

#include "cloud/ads/ToInt.h"
#include "cloud/ads/ViewFactory.h"
#include "cloud/ads/ViewListener.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/AdsSdkView";

void logError(const char* function, int line, const char* format, const char* text = "") {
    lang::log::write(TAG, __FILE__, function, line, lang::log::LEVEL_ERROR, format, text);
}

}  // namespace

AdsSdkView::AdsSdkView(ViewListener* listener) : View(listener) {
    reuseTest = &AdsSdkView::accepts;
}

AdsSdkView::~AdsSdkView() {
    // The bridge is reference counted and may outlive the view, so it must not keep a pointer to
    // it.
    if (m_bridge) m_bridge->setListener(nullptr);
}

bool AdsSdkView::accepts(const Description& description) {
    return ViewFactory::acceptsNetworkSdk(description);
}

void AdsSdkView::load(const Description& d) {
    const std::string adType = textOf(d, "adType");
    if (adType == "interstitial")
        m_kind = 0;
    else if (adType == "banner")
        m_kind = 1;
    else
        return;
    if (!m_bridge) {
        m_bridge = new AdsSdk(m_kind);
        m_bridge->setListener(this);
    }
    m_rewardable = textOf(d, "rewardable") == "true";
    auto sdkConfig = d.find("sdkConfig");
    if (sdkConfig == d.end()) return;
    try {
        util::JSON configs;
        configs.parse(sdkConfig->second);
        const util::JSON::ArrayType& list = configs.getArray();
        m_ready = false;
        if (list.empty()) {
            m_config.reset();
            listener->onStateChanged(this, FAILED);
            return;
        }
        // Set before the members are read: one that throws leaves those before it in place, and
        // the load below still goes ahead with them.
        m_config = SdkConfig();
        const util::JSON& first = list.front();
        if (!first.isObject()) throw util::JSON::JSONException(lang::Format("the network configuration is no object"));
        if (first.hasKey("sdk")) m_config->sdk = first.getString("sdk");
        if (first.hasKey("config")) m_config->config = first.get("config").toString();
        if (first.hasKey("adId")) m_config->adId = first.getString("adId");
        if (first.hasKey("linkId")) m_config->linkId = first.getString("linkId");
    } catch (const std::exception& e) {
        logError("load", __LINE__, "Error parsing uiProperties: %s", e.what());
    }
    // Nothing to load: as good as an empty list.
    if (!m_config) {
        listener->onStateChanged(this, FAILED);
        return;
    }
    m_loading = true;
    // The extra reference keeps the bridge alive if a report from inside the call leads to
    // reset(), which drops m_bridge.
    lang::Ptr<AdsSdk> bridge = m_bridge;
    bridge->load(m_config->sdk, m_config->config);
}

bool AdsSdkView::show() {
    if (!m_bridge || !m_ready || m_presented) return false;
    // Set before present(): a hidden report from inside that call clears it, and assigning it
    // afterwards would mark a closed ad as visible.
    m_presented = true;
    lang::Ptr<AdsSdk> bridge = m_bridge;
    bridge->present();
    return true;
}

bool AdsSdkView::hide() {
    if (!m_bridge || m_kind != 1) return false;
    if (m_presented) {
        lang::Ptr<AdsSdk> bridge = m_bridge;
        bridge->dismiss();
        m_presented = false;
    }
    return true;
}

void AdsSdkView::reset() {
    m_ready = false;
    if (m_bridge) m_bridge->setListener(nullptr);
    m_bridge = nullptr;
}

void AdsSdkView::onAdReady(AdsSdk*, bool ready) {
    // A failure taken here would drop m_config, which the hidden report still needs.
    if (m_shown) {
        logError("onAdReady", __LINE__, "%s", "onAdReady while ad is visible");
        return;
    }
    m_ready = ready;
    m_loading = false;
    if (ready) {
        listener->onStateChanged(this, READY);
        return;
    }
    m_config.reset();
    listener->onStateChanged(this, FAILED);
}

void AdsSdkView::onAdShown(AdsSdk*) {
    // The first listener call may release the last outside reference, and the second still needs
    // the view.
    lang::Ptr<AdsSdkView> keep(this);
    m_shown = true;
    if (!m_rewardable) listener->trackImpression(this, m_config ? m_config->adId : std::string());
    listener->onStateChanged(this, SHOWN);
}

void AdsSdkView::onAdHidden(AdsSdk*, int32_t result) {
    if (!m_config) {
        logError("onAdHidden", __LINE__, "%s", "onAdHidden called with no sdk active");
        return;
    }
    int32_t progress;
    if (result == 2)
        progress = 100;
    else if (result == 0 || result == 4)
        progress = 0;
    else
        return;
    lang::Ptr<AdsSdkView> keep(this);
    if (m_rewardable && m_shown) listener->trackVideoProgress(this, progress, m_config->adId);
    m_ready = false;
    m_presented = false;
    // Remembered because the flags are cleared before the listener is told, so a load or show
    // started from there finds them settled. Result 4 without an earlier onAdShown gives FAILED;
    // result 0 after one gives HIDDEN.
    const bool wasShown = m_shown;
    m_shown = false;
    if (wasShown) {
        listener->onStateChanged(this, HIDDEN);
        return;
    }
    m_config.reset();
    listener->onStateChanged(this, FAILED);
}

void AdsSdkView::onClick(AdsSdk*) {
    listener->trackLink(this, m_config ? m_config->linkId : std::string());
}

void AdsSdkView::onAdSizeChanged(AdsSdk*, int32_t width, int32_t height) {
    listener->onSizeChanged(this, width, height);
}

}  // namespace qcs::ads
