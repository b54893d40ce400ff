/*
 * Connects a view to one ad network adapter at a time. load() replaces the adapter by network name
 * and kind, and the adapter's reports flow through the delegate in Impl to the listener. present()
 * and dismiss() go straight to the current adapter and do nothing without one.
 */
#include "cloud/ads/AdsSdk.h"

#include "cloud/ads/AdColonySdk.h"
#include "cloud/ads/AdsSdkDelegate.h"
#include "cloud/ads/AdsSdkInterface.h"
#include "cloud/ads/MoPubSdkBanner.h"
#include "cloud/ads/MoPubSdkInterstitial.h"
#include "cloud/ads/UnityAdsSdk.h"
#include "cloud/ads/VungleSdkAdapter.h"

namespace qcs::ads {

class AdsSdk::Impl : public lang::Object {
public:
    Impl(AdsSdk* sdk, int32_t kind) : delegate(sdk), kind(kind) {}
    ~Impl() override { detach(); }
    // The adapter loses its delegate before it is destroyed, so nothing it does while going away
    // is reported to the listener.
    void detach() {
        if (adapter) adapter->setDelegate(nullptr);
        adapter.reset();
    }

    AdsSdkDelegate delegate;
    std::unique_ptr<AdsSdkInterface> adapter;
    const int32_t kind;
};

AdsSdk::AdsSdk(int32_t kind) : impl(new Impl(this, kind)) {}

AdsSdk::~AdsSdk() = default;

void AdsSdk::setListener(Listener* listener) {
    impl->delegate.setListener(listener);
}

int32_t AdsSdk::kind() const {
    return impl->kind;
}

// The kind matters for MoPub alone. MoPub with a kind such as 2 falls through to null, like an
// unknown name.
std::unique_ptr<AdsSdkInterface> AdsSdk::createInterface(const std::string& network, int32_t kind) {
    if (network == "AdColony") return std::make_unique<AdColonySdk>();
    if (network == "Vungle") return std::make_unique<VungleSdkAdapter>();
    if (network == "UnityAds") return std::make_unique<UnityAdsSdk>();
    if (network == "MoPub") {
        if (kind == 1) return std::make_unique<MoPubSdkBanner>();
        if (kind == 0) return std::make_unique<MoPubSdkInterstitial>();
    }
    return nullptr;
}

void AdsSdk::load(const std::string& network, const std::string& config) {
    // The old adapter goes first, so its late reports cannot be taken for those of the new one.
    impl->detach();
    impl->adapter = createInterface(network, impl->kind);
    if (!impl->adapter) {
        impl->delegate.onAdReady(false);
        return;
    }
    // Must come before load(), which may report at once, for example "not ready" for an incomplete
    // configuration.
    impl->adapter->setDelegate(&impl->delegate);
    impl->adapter->load(config);
}

void AdsSdk::present() {
    if (impl->adapter) impl->adapter->present();
}

void AdsSdk::dismiss() {
    if (impl->adapter) impl->adapter->dismiss();
}

}  // namespace qcs::ads
