#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

class AdsSdkInterface;

// The network SDK view's bridge to the adapters: chooses the adapter for a
// network name ("AdColony", "Vungle", "UnityAds", "MoPub"; MoPub by the
// bridge's kind, 0 interstitial or 1 banner) and passes its reports on to
// the listener, with the bridge first. Main thread.
class AdsSdk : public lang::Object {
public:
    class Listener {
    public:
        virtual void onAdReady(AdsSdk* sdk, bool ready) = 0;
        virtual void onAdShown(AdsSdk* sdk) = 0;
        virtual void onAdHidden(AdsSdk* sdk, int32_t result) = 0;
        virtual void onClick(AdsSdk* sdk) = 0;
        virtual void onAdSizeChanged(AdsSdk* sdk, int32_t width, int32_t height) = 0;

    protected:
        ~Listener() = default;
    };

    class Impl;

    explicit AdsSdk(int32_t kind);
    ~AdsSdk() override;
    AdsSdk(const AdsSdk&) = delete;
    AdsSdk& operator=(const AdsSdk&) = delete;

    void setListener(Listener* listener);
    // Without an adapter for the name the listener hears "not ready" at once.
    void load(const std::string& network, const std::string& config);
    void present();
    void dismiss();
    int32_t kind() const;

    // The adapter of a network name for a kind; null for none.
    static std::unique_ptr<AdsSdkInterface> createInterface(const std::string& network, int32_t kind);

private:
    lang::Ptr<Impl> impl;
};

}  // namespace qcs::ads
