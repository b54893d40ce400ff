#pragma once

#include <string>

#include "cloud/ads/AdsSdkInterface.h"

namespace qcs::ads {

// The Vungle adapter ("appId", read by the first Vungle load of the process
// only). Completion counts when the whole video was watched, or when the
// viewer went on to the store page and closed it. Main thread.
class VungleSdkAdapter : public AdsSdkInterface {
public:
    VungleSdkAdapter() = default;
    ~VungleSdkAdapter() override;

    void setDelegate(AdsSdkInterfaceDelegate* delegate) override;
    void load(const std::string& config) override;
    void present() override;
    void dismiss() override {}

    // From the fan-out delegate.
    void cachedAdAvailable();
    void adUnavailable();
    void willShow();
    void willClose(bool completed, bool productSheet);
    void productSheetWillClose();

private:
    void finished();

    AdsSdkInterfaceDelegate* m_delegate = nullptr;
    bool m_isVideoFullyWatched = false;
    bool m_isAdVisible = false;
};

}  // namespace qcs::ads
