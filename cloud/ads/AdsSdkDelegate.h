/*
 * Forwards each adapter report to the current listener and adds the bridge it came from, so one
 * listener can serve several bridges.
 */
#pragma once

#include <cstdint>

#include "cloud/ads/AdsSdk.h"
#include "cloud/ads/AdsSdkInterfaceDelegate.h"

namespace qcs::ads {

// Passes an adapter's reports to the bridge's listener, with the bridge;
// drops them while there is none.
class AdsSdkDelegate : public AdsSdkInterfaceDelegate {
public:
    explicit AdsSdkDelegate(AdsSdk* iface) : m_iface(iface) {}
    void setListener(AdsSdk::Listener* listener) { m_listener = listener; }

    void onAdReady(bool ready) override {
        if (m_listener) m_listener->onAdReady(m_iface, ready);
    }
    void onAdShown() override {
        if (m_listener) m_listener->onAdShown(m_iface);
    }
    void onAdHidden(int32_t result) override {
        if (m_listener) m_listener->onAdHidden(m_iface, result);
    }
    void onClick() override {
        if (m_listener) m_listener->onClick(m_iface);
    }
    void onAdSizeChanged(int32_t width, int32_t height) override {
        if (m_listener) m_listener->onAdSizeChanged(m_iface, width, height);
    }

private:
    // Points back at the bridge whose Impl holds this object; not owned.
    AdsSdk* m_iface;
    // Not owned and looked up at each report, so a change takes effect from the next one. A
    // listener that goes away first must be replaced or set to null.
    AdsSdk::Listener* m_listener = nullptr;
};

}  // namespace qcs::ads
