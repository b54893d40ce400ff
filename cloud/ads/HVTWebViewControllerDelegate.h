#pragma once

#include <string>

namespace qcs::ads {

// What the ad web view controller reports, on the main thread.
class HVTWebViewControllerDelegate {
public:
    virtual void onWebViewHidden() = 0;
    virtual void onWebViewExpanded() = 0;
    virtual void onWebViewCollapsed() = 0;
    virtual void onWebViewLinkClicked(const std::string& url) = 0;
    virtual void onQuilmTrackEvent(const std::string& type, const std::string& id) = 0;
    virtual void onWebViewPageLoaded(bool ok) = 0;

protected:
    ~HVTWebViewControllerDelegate() = default;
};

}  // namespace qcs::ads
