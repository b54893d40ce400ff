#pragma once

#include <cstdint>
#include <string>

namespace qcs::ads {

class View;

// What a view reports to the ads manager, on the main thread. An empty id
// means "the description's own" ("linkId" for links, "adId" otherwise).
class ViewListener {
public:
    // state: a ViewState.
    virtual void onStateChanged(View* view, int32_t state) = 0;
    virtual void onSizeChanged(View* view, int32_t width, int32_t height) = 0;
    virtual void trackLink(View* view, const std::string& linkId) = 0;
    virtual void trackLinkProgress(View* view, int32_t value, const std::string& linkId) = 0;
    virtual void trackImpression(View* view, const std::string& adId) = 0;
    virtual void trackVideoProgress(View* view, int32_t percentage, const std::string& adId) = 0;
    // A tracking address of another party to be called.
    virtual void track3rdParty(View* view, const std::string& url) = 0;
    // The user followed a link in the ad.
    virtual void openLink(View* view, const std::string& url, bool embeddable) = 0;

protected:
    ~ViewListener() = default;
};

}  // namespace qcs::ads
