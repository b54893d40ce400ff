// The channel's ads over the cloud ads manager, made through the channel's
// factory seam, against the local cloud's ads service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/channel/ChannelAdsAdapter.h"
#include "cloud/core/CloudServiceException.h"
#include "testing/EventPump.h"

namespace {

using testing_support::pumpUntil;

// Keeps a state report as one text, so state 4 for ChannelBanner is stored as "ChannelBanner 4";
// size reports are dropped and actions get a fixed answer.
struct RecordingChannel : channel::ChannelAdPlacements::Listener {
    void onAdStateChanged(const std::string& placement, int state) override {
        states.push_back(placement + " " + std::to_string(state));
    }
    void onAdSizeChanged(const std::string&, int, int) override {}
    int onAdAction(const std::string&, const std::string&) override { return 1; }
    std::vector<std::string> states;
};

class ChannelAdsAdapterTest : public ::testing::Test, public ads_test::AdsFixture {
protected:
    // The tracker is reset through a static call before and after a test, so what one test leaves
    // in it cannot reach the next.
    ChannelAdsAdapterTest() { qcs::ads::ConversionTracker::reset(); }
    ~ChannelAdsAdapterTest() override {
        // The factory is process-wide too: if it stayed set, the first check of the factory test
        // could find one left by an earlier test and not throw.
        channel::ChannelAdPlacements::setFactory(nullptr);
        qcs::ads::ConversionTracker::reset();
    }
};

TEST_F(ChannelAdsAdapterTest, TheFactoryMakesAManagerWhoseReportsReachTheChannel) {
    EXPECT_THROW(channel::ChannelAdPlacements::create(identity.get(), 480, 320), qcs::CloudServiceException);
    channel::ChannelAdsAdapter::install();
    // No ad for the placement: the manager reports a failure.
    std::unique_ptr<channel::ChannelAdPlacements> ads = channel::ChannelAdPlacements::create(identity.get(), 480, 320);
    // The cast proves which class the installed factory builds, and the size is then read through
    // that type.
    auto* adapter = dynamic_cast<channel::ChannelAdsAdapter*>(ads.get());
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->getWidth(), 480);
    EXPECT_EQ(adapter->getHeight(), 320);
    RecordingChannel listener;
    ads->setListener(&listener);
    ads->setPlacementParameters("ChannelBanner", {{"genre", "puzzle"}});
    ads->addPlacement("ChannelBanner");
    // The report arrives while events are pumped, so the test waits here; states[0] is read only
    // once an entry exists.
    ASSERT_TRUE(pumpUntil([&] { return !listener.states.empty(); }));
    EXPECT_EQ(listener.states[0], "ChannelBanner 4");
    EXPECT_FALSE(ads->show("ChannelBanner"));
    // The parameters went with the request.
    const auto requests = cloud.journal("/ads/1.0/ad");
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].body.find("puzzle"), std::string::npos) << requests[0].body;

    // Detached: a refresh's failure reaches nobody.
    ads->setListener(nullptr);
    ads->refresh("ChannelBanner");
    testing_support::pumpFrames(30);
    // Thirty frames give a late report time to arrive; a count still at one shows that none did.
    EXPECT_EQ(listener.states.size(), 1u);
    ads.reset();
}

TEST_F(ChannelAdsAdapterTest, WithoutAnIdentityTheFactoryThrows) {
    channel::ChannelAdsAdapter::install();
    EXPECT_THROW(channel::ChannelAdPlacements::create(nullptr, 10, 10), qcs::CloudServiceException);
}

}  // namespace
