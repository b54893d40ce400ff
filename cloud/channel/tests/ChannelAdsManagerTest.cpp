/*
 * Checks how the channel's ads manager passes placement calls down to the ads object it gets from
 * the factory, and which reports it passes back up. The fixture installs a factory that builds a
 * recording ads object; its calls, the listener it was given and whether it is alive go into a
 * journal owned by the fixture. Tests drive the manager from above and play the ads side by
 * calling the journal's listener. The factory is process-wide, so it is cleared after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/channel/ChannelAdPlacements.h"
#include "cloud/channel/ChannelAdsManager.h"
#include "cloud/channel/ChannelAdsManagerListener.h"
#include "cloud/core/CloudServiceException.h"
#include "engine/lang/Ptr.h"
#include "testing/cloud/TestIdentity.h"

namespace {

// What the ads manager stand-in was asked, kept beyond its life.
struct Journal {
    std::vector<std::string> calls;
    // The listener last set by whichever recording ads object shares this journal; a second
    // manager in the same test replaces the first one's.
    channel::ChannelAdPlacements::Listener* listener = nullptr;
    bool alive = false;
    bool showAnswer = true;
};

class RecordingAds : public channel::ChannelAdPlacements {
public:
    explicit RecordingAds(Journal& journal) : m_journal(journal) { m_journal.alive = true; }
    ~RecordingAds() override {
        // Writes down whether a listener was still attached at this moment, which is how the
        // destruction test sees the order of the two steps.
        m_journal.calls.push_back(std::string("destroyed, listener ") + (m_journal.listener ? "set" : "none"));
        m_journal.alive = false;
    }
    void setListener(Listener* listener) override {
        m_journal.listener = listener;
        m_journal.calls.push_back(listener ? "listener" : "no listener");
    }
    void addPlacement(const std::string& p) override { m_journal.calls.push_back("add " + p); }
    bool show(const std::string& p) override {
        m_journal.calls.push_back("show " + p);
        return m_journal.showAnswer;
    }
    void setPlacementParameters(const std::string& p, const std::map<std::string, std::string>& m) override {
        m_journal.calls.push_back("parameters " + p + " " + std::to_string(m.size()));
    }
    void setPlacementContext(const std::string& p, const std::map<std::string, std::string>& m) override {
        m_journal.calls.push_back("context " + p + " " + std::to_string(m.size()));
    }
    void refresh(const std::string& p) override { m_journal.calls.push_back("refresh " + p); }

private:
    // A reference, so the journal must outlive the ads object; the fixture owns it, and the
    // managers are locals of the test bodies.
    Journal& m_journal;
};

struct Hidden : channel::ChannelAdsManagerListener {
    void onAdHidden(const std::string& placement) override { placements.push_back(placement); }
    std::vector<std::string> placements;
};

struct ChannelAdsManagerTest : ::testing::Test {
    Journal journal;
    Hidden hidden;
    lang::Ptr<localcloud::TestIdentity> identity{
        new localcloud::TestIdentity("http://127.0.0.1:9", "app1", [] { return std::string("token"); })};
    std::vector<std::string> made;

    void SetUp() override {
        // The factory captures the fixture, so it must not stay installed once the fixture is
        // gone; TearDown clears it.
        channel::ChannelAdPlacements::setFactory([this](qcs::Identity* id, int w, int h) {
            // Compares the pointer, so a manager that passed on a different identity would be
            // recorded as "other 640x480".
            made.push_back((id == identity.get() ? "identity " : "other ") + std::to_string(w) + "x" +
                           std::to_string(h));
            return std::make_unique<RecordingAds>(journal);
        });
    }
    void TearDown() override { channel::ChannelAdPlacements::setFactory(nullptr); }
};

TEST_F(ChannelAdsManagerTest, ForwardsThePlacementOperationsToItsAdsManager) {
    lang::Ptr<channel::ChannelAdsManager> ads = new channel::ChannelAdsManager(identity.get(), 640, 480, &hidden);
    EXPECT_EQ(made, (std::vector<std::string>{"identity 640x480"}));
    ASSERT_TRUE(ads->hasAdsManager());
    ads->addPlacement("ChannelInterstitial");
    EXPECT_TRUE(ads->show("ChannelInterstitial"));
    journal.showAnswer = false;
    EXPECT_FALSE(ads->show("ChannelMidroll"));
    ads->setPlacementParameters("ChannelMidroll", {{"channel", "abc"}});
    ads->setPlacementContext("ChannelMidroll", {{"a", "1"}, {"b", "2"}});
    ads->refresh("ChannelInterstitial");
    // The leading "listener" entry shows that the constructor attached the manager before the
    // first placement call. The trailing numbers are map sizes: one parameter, two context
    // entries.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"listener", "add ChannelInterstitial", "show ChannelInterstitial",
                                                       "show ChannelMidroll", "parameters ChannelMidroll 1",
                                                       "context ChannelMidroll 2", "refresh ChannelInterstitial"}));
}

TEST_F(ChannelAdsManagerTest, OnlyTheHiddenStateReachesTheListener) {
    lang::Ptr<channel::ChannelAdsManager> ads = new channel::ChannelAdsManager(identity.get(), 1, 1, &hidden);
    ASSERT_NE(journal.listener, nullptr);
    // State 0 is the one that passes. The values -1 and 5 lie just outside the range 0 to 4, and
    // the repeated 0 shows that a second report is not merged with the first, so the count ends at
    // 2.
    const struct {
        int state;
        bool passes;
    } cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {0, true}, {-1, false}, {5, false}, {0, true}};
    size_t expected = 0;
    for (const auto& c : cases) {
        journal.listener->onAdStateChanged("ChannelMidroll", c.state);
        if (c.passes) ++expected;
        EXPECT_EQ(hidden.placements.size(), expected) << c.state;
    }
    EXPECT_EQ(hidden.placements, (std::vector<std::string>{"ChannelMidroll", "ChannelMidroll"}));
    journal.listener->onAdSizeChanged("ChannelMidroll", 10, 10);
    EXPECT_EQ(journal.listener->onAdAction("ChannelMidroll", "click"), 0);
    EXPECT_EQ(hidden.placements.size(), 2u);

    // Without a listener the report is dropped.
    lang::Ptr<channel::ChannelAdsManager> deaf = new channel::ChannelAdsManager(identity.get(), 1, 1, nullptr);
    // The journal now holds the listener set by the deaf manager, so this call reaches the one
    // with a null listener; the check is that the call returns without a crash.
    journal.listener->onAdStateChanged("ChannelMidroll", 0);
}

TEST_F(ChannelAdsManagerTest, WithoutAnAdsManagerNothingIsShown) {
    // No identity: none is even asked for.
    lang::Ptr<channel::ChannelAdsManager> none = new channel::ChannelAdsManager(nullptr, 1, 1, &hidden);
    EXPECT_TRUE(made.empty());
    // An ads manager that cannot be made, and no factory at all.
    channel::ChannelAdPlacements::setFactory(
        [](qcs::Identity*, int, int) -> std::unique_ptr<channel::ChannelAdPlacements> {
            throw qcs::CloudServiceException("ads are off");
        });
    // The constructor catches the cloud exception and leaves the manager without an ads object.
    lang::Ptr<channel::ChannelAdsManager> failed = new channel::ChannelAdsManager(identity.get(), 1, 1, &hidden);
    channel::ChannelAdPlacements::setFactory(nullptr);
    // With no factory set, create throws the cloud exception itself, so this manager ends up like
    // the one before.
    lang::Ptr<channel::ChannelAdsManager> unset = new channel::ChannelAdsManager(identity.get(), 1, 1, &hidden);
    for (channel::ChannelAdsManager* ads : {none.get(), failed.get(), unset.get()}) {
        EXPECT_FALSE(ads->hasAdsManager());
        ads->addPlacement("ChannelInterstitial");
        EXPECT_FALSE(ads->show("ChannelInterstitial"));
        ads->setPlacementParameters("ChannelInterstitial", {{"a", "b"}});
        ads->setPlacementContext("ChannelInterstitial", {});
        ads->refresh("ChannelInterstitial");
    }
    EXPECT_TRUE(journal.calls.empty());
    // Other failures are not the channel's to hide.
    channel::ChannelAdPlacements::setFactory(
        [](qcs::Identity*, int, int) -> std::unique_ptr<channel::ChannelAdPlacements> {
            throw std::runtime_error("broken");
        });
    EXPECT_THROW(channel::ChannelAdsManager(identity.get(), 1, 1, &hidden), std::runtime_error);
}

TEST_F(ChannelAdsManagerTest, DestructionDetachesBeforeTheAdsManagerGoes) {
    lang::Ptr<channel::ChannelAdsManager> ads = new channel::ChannelAdsManager(identity.get(), 1, 1, &hidden);
    ads->addPlacement("ChannelMidroll");
    // Drops the last reference, which destroys the manager and with it the ads object; the journal
    // lives on to be read.
    ads = nullptr;
    EXPECT_FALSE(journal.alive);
    // The next check indexes from the end, so at least two entries must exist.
    ASSERT_GE(journal.calls.size(), 2u);
    EXPECT_EQ(journal.calls[journal.calls.size() - 2], "no listener");
    EXPECT_EQ(journal.calls.back(), "destroyed, listener none");
    EXPECT_TRUE(hidden.placements.empty());
}

}  // namespace
