// The one conversion report of an installation: sent once, marked in the
// registry, retried after a failure, never sent again once marked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/DeviceId.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

using ads_test::AdsFixture;
using qcs::ads::ConversionTracker;

// The tracker's state is static and outlives a test, so it is reset before and after each one. The
// registry mark is separate from it: reset() forgets the state in memory, not the mark.
class ConversionTrackerTest : public ::testing::Test, public AdsFixture {
protected:
    ConversionTrackerTest() { ConversionTracker::reset(); }
    ~ConversionTrackerTest() override {
        // A send still running is waited for first, so its answer can't change the state after the
        // reset or reach into the next test.
        settle();
        ConversionTracker::reset();
    }
    // Waits for a send to report back on this thread.
    void settle() {
        // The result arrives through the event pump of this thread. Without pumping, the state
        // would stay SENDING until the wait gives up.
        ASSERT_TRUE(testing_support::pumpUntil(
            [] { return ConversionTracker::getTrackingState() != ConversionTracker::SENDING; }));
    }
    // Opens the registry anew at each call and asks for the key alone, not for its value. The
    // section is checked first, because it may be missing or of another kind.
    static bool marked() {
        util::RegistryAccessor registry;
        const util::JSON& root = registry.getRoot();
        return root.hasObject("ads") && root.get("ads").hasKey("conversionTracked");
    }
    size_t sends() { return cloud.journal("/ads/1.0/track/download").size(); }
};

TEST_F(ConversionTrackerTest, OneReportPerInstallationWithItsRegistryMark) {
    ConversionTracker::track(identity);
    // track() returns before the answer is in: nothing has been pumped yet, so the state must
    // still be SENDING.
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::SENDING);
    // A second call while it is sending does nothing.
    ConversionTracker::track(identity);
    settle();
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::DONE);
    auto records = cloud.journal("/ads/1.0/track/download");
    ASSERT_EQ(records.size(), 1u);
    // The order of the form's fields is part of the check: did first, then cs.
    EXPECT_EQ(ads_test::names(records[0].form), (std::vector<std::string>{"did", "cs"}));
    EXPECT_EQ(records[0].formParam("did"), qcs::getDeviceId());
    EXPECT_EQ(nlohmann::json::parse(records[0].formParam("cs")),
              nlohmann::json({{"bundleId", qcs::ads::getBundleIdentifier()}, {"ppi", "320"}}));
    EXPECT_EQ(records[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(marked());
    // The service's own count agrees with the journal: one conversion for this device.
    EXPECT_EQ(ads().conversions(), (std::map<std::string, int>{{qcs::getDeviceId(), 1}}));

    // Later calls of this run, and the first of the next run, send nothing.
    ConversionTracker::track(identity);
    // After reset() the tracker is as in a new process. The mark in the registry alone makes the
    // next call go straight to DONE, with no pumping needed.
    ConversionTracker::reset();
    ConversionTracker::track(identity);
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::DONE);
    EXPECT_EQ(sends(), 1u);
}

TEST_F(ConversionTrackerTest, AnyMarkValueCounts) {
    {
        util::RegistryAccessor registry;
        // Even false counts as a mark, since the key's presence decides. The block closes this
        // accessor before track() looks at the registry.
        registry.getRoot()["ads"]["conversionTracked"] = false;
    }
    ConversionTracker::track(identity);
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::DONE);
    EXPECT_EQ(sends(), 0u);
}

TEST_F(ConversionTrackerTest, AFailedSendLeavesNoMarkAndIsTriedAgainAtTheNextCall) {
    // Each kind of failure starts from the IDLE state the previous one left. That state is the
    // point: a failure that ended in DONE would keep the later calls from sending.
    for (const auto& f : cloud_test::scriptedFailures()) {
        SCOPED_TRACE(f.name);
        cloud.clearJournal();
        testing_support::LogCapture log;
        cloud.script("POST", "/ads/1.0/track/download", f.answers);
        // Lives for this round of the loop, so a timeout chosen for one failure doesn't carry over
        // to the next.
        cloud_test::TimeoutFor timeout(f.answers);
        ConversionTracker::track(identity);
        settle();
        EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::IDLE);
        EXPECT_TRUE(log.contains("Ads/ConversionTracker", 2, "Failed: "));
        EXPECT_FALSE(marked());
        // Taking the script away gives the service its normal answers back, which the successful
        // call after the loop needs.
        cloud.script("POST", "/ads/1.0/track/download", {});
    }
    // No reset() before this call: after a failure, the same run may simply try again.
    ConversionTracker::track(identity);
    settle();
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::DONE);
    EXPECT_TRUE(marked());
}

TEST_F(ConversionTrackerTest, AnUnreadableRegistrySectionDoesNotStopTheSend) {
    {
        util::RegistryAccessor registry;
        // A string where the tracker keeps its object: it can neither hold the mark nor be read as
        // one, so the report is due.
        registry.getRoot()["ads"] = "not an object";
    }
    ConversionTracker::track(identity);
    settle();
    EXPECT_EQ(sends(), 1u);
    // The section of another kind gives way to one holding the mark: the
    // next start sends nothing.
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::DONE);
    EXPECT_TRUE(marked());
    ConversionTracker::reset();
    ConversionTracker::track(identity);
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::DONE);
    EXPECT_EQ(sends(), 1u);
}

TEST_F(ConversionTrackerTest, ANullIdentityThrowsAndSendsNothing) {
    testing_support::LogCapture log;
    EXPECT_THROW(ConversionTracker::track(nullptr), qcs::CloudServiceException);
    EXPECT_TRUE(log.contains("Ads/ConversionTracker", 1, "Identity parameter cannot be null"));
    EXPECT_EQ(ConversionTracker::getTrackingState(), ConversionTracker::IDLE);
    // A few frames give a send started by mistake the time to reach the journal before it is
    // counted.
    testing_support::pumpFrames(3);
    EXPECT_EQ(sends(), 0u);
}

}  // namespace
