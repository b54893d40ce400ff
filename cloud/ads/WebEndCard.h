#pragma once

#include <string>

#include "cloud/ads/VideoEndCard.h"
#include "cloud/ads/ViewListener.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

class RichMediaView;

// An end card in the ads' web view: a full-screen page (MRAID HTML, or the
// address of a page) loaded while the ad is prepared, shown when presented,
// over when its page closes. Its impressions and clicks are the end card's
// track events, its links the end card's links. Main thread.
class WebEndCard : public VideoEndCard, private ViewListener {
public:
    explicit WebEndCard(Listener* listener);
    ~WebEndCard() override;

    void load(const std::string& content, const std::string& standard) override;
    void present() override;
    void detach() override;

    // Makes this the end card of every video ad (VideoEndCard::setFactory).
    static void install();

private:
    void onStateChanged(View* view, int32_t state) override;
    void onSizeChanged(View*, int32_t, int32_t) override {}
    void trackLink(View* view, const std::string& linkId) override;
    void trackLinkProgress(View*, int32_t, const std::string&) override {}
    void trackImpression(View* view, const std::string& adId) override;
    void trackVideoProgress(View*, int32_t, const std::string&) override {}
    void track3rdParty(View*, const std::string&) override {}
    void openLink(View* view, const std::string& url, bool embeddable) override;

    Listener* m_listener;
    lang::Ptr<RichMediaView> m_view;
    bool m_loaded = false;
    bool m_presented = false;
};

}  // namespace qcs::ads
