/*
 * Runs the app rater through whole player scenarios with scripted platform objects and a clock
 * that the tests move by hand. A start() feeds the settings to Apprater::init and tells whether
 * asking is due; prompt() then opens the alert and press() answers it. The outcome is read from
 * three places: the answer and launch vectors filled by callbacks, the recorded analytics events,
 * and the registry record under "tessel" and "Apprater". That record is the rater's memory between
 * starts, so some tests write to it first to set up an odd state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Settings.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Analytics.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/ScriptedAlertPresenter.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/pf/ScriptedStorePage.h"
#include "engine/pf/apprater/Apprater.h"
#include "engine/pf/apprater/AppraterImplBase.h"
#include "engine/pf/tests/PlatformTestSupport.h"
#include "engine/util/RegistryAccessor.h"

namespace {

using apprater::Apprater;
using pftest::PlatformTest;

// In seconds, the unit of the fake clock, so first + 2 * kDay is two days after the first start.
constexpr double kDay = 86400;

// Registers itself on construction and unregisters on destruction, because addListener gets a raw
// pointer that must not outlive this object.
class RecordingAnalytics : public lang::analytics::Listener {
public:
    RecordingAnalytics() { lang::analytics::addListener(this); }
    ~RecordingAnalytics() override { lang::analytics::removeListener(this); }
    void onEvent(const lang::analytics::Event& e) override { events.push_back(e); }
    std::vector<lang::analytics::Event> events;
};

// The fixture keeps its own pointers to the scripted objects it installs, so a test can change the
// device or read what was shown and opened in the middle of a scenario.
class AppraterTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The quarter second is there to make rounding visible: the first start must store 1.7e9,
        // not 1.7e9 + 0.25.
        useFakeClock(1.7e9 + 0.25);
        loop.useManualClock(1000);
        alerts = new pf::ScriptedAlertPresenter;
        pf::AlertPresenter::set(alerts);
        opener = new pf::RecordingUrlOpener;
        pf::UrlOpener::set(opener);
        device = new pf::ScriptedDevicePlatform;
        device->osVersion = "12";
        pf::DevicePlatform::set(device);
        // Set before any start, since the first start writes this version into the record and
        // later starts compare against it.
        Apprater::Impl::setAppVersion("1.2.3");
        // The game's values.
        config.appId = "42";
        // Days and uses must both be reached before a prompt is due: six starts on one day are not
        // enough, nor are two days with too few starts. After a "later" answer the reminding pair
        // applies instead, here two days and one start.
        config.daysUntilPrompt = 2.0;
        config.daysBeforeReminding = 2.0;
        config.usesUntilPrompt = 6;
        config.usesBeforeReminding = 1;
    }

    bool start() { return Apprater::init(config); }
    // Opens the alert without asking whether it is due; that is the result of start(). The
    // callbacks capture this and append, so a test can check the number and order of answers as
    // well as their values.
    void prompt() {
        Apprater::prompt("Rate us?", "Rate", "No thanks", "Later", [this](Apprater::Result r) { answers.push_back(r); },
                         "because", [this](Apprater::LaunchResult r) { launches.push_back(r); });
    }
    // The player presses a button; the answer arrives in the next turn.
    void press(int position) {
        // Positions follow the buttons as shown, which is the reverse of the order passed to
        // prompt(): 0 is "Later", 1 is "No thanks", 2 is "Rate". A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(alerts->press(position));
    }
    // Looks the record up anew at each call, so a check made after another start sees the counts
    // that start wrote.
    util::JSON record() {
        util::RegistryAccessor accessor;
        return accessor.getRoot()["tessel"]["Apprater"];
    }

    framework::MainLoop loop;
    lang::Ptr<pf::ScriptedAlertPresenter> alerts;
    lang::Ptr<pf::RecordingUrlOpener> opener;
    lang::Ptr<pf::ScriptedDevicePlatform> device;
    Apprater::Config config;
    std::vector<Apprater::Result> answers;
    std::vector<Apprater::LaunchResult> launches;
    RecordingAnalytics analytics;
};

TEST_F(AppraterTest, TheGamesScenarioUnderAFakeClock) {
    const double first = now;
    EXPECT_FALSE(start());
    // A start counts itself, so the first one leaves 1 and the sixth can be the one that prompts.
    EXPECT_EQ(record().getInt("tryCount"), 1);
    EXPECT_EQ(record().getDouble("storedTime"), std::floor(first));  // whole seconds
    EXPECT_EQ(record().getString("versionString"), "1.2.3");
    for (int i = 2; i <= 5; ++i) EXPECT_FALSE(start()) << i;
    now = first + 2 * kDay;
    EXPECT_TRUE(start());  // the sixth, two days on
    EXPECT_EQ(record().getInt("tryCount"), 6);

    prompt();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, "");
    EXPECT_EQ(alerts->shown[0].message, "Rate us?");
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"Later", "No thanks", "Rate"}));
    EXPECT_TRUE(Apprater::isPromptOpen());
    EXPECT_FALSE(start());  // counted, but the alert is open
    EXPECT_EQ(record().getInt("tryCount"), 7);

    now += 60;
    press(0);  // later
    EXPECT_EQ(answers, (std::vector<Apprater::Result>{Apprater::LATER}));
    EXPECT_FALSE(Apprater::isPromptOpen());
    // "Later" starts a new waiting period: the count goes back to 0 and the time moves to the
    // moment of the answer. This time keeps its fraction, 1.7e9 + 0.25 + 172800 + 60, unlike the
    // floored time of the first start.
    EXPECT_EQ(record().getInt("tryCount"), 0);
    EXPECT_EQ(record().getDouble("storedTime"), now);
    EXPECT_TRUE(record().getBool("userPromptedLater"));
    // The one event so far belongs to the answer; the starts and the opening of the alert sent
    // none.
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "AppRater");
    EXPECT_EQ(analytics.events[0].parameters,
              (std::map<std::string, std::string>{
                  {"times_seen", "1"}, {"app_rating_launched", "0"}, {"answer", "LATER"}, {"shown_because", "because"}}));

    const double later = now;
    now = later + 1 * kDay;
    EXPECT_FALSE(start());  // one try, one day: not yet
    now = later + 2 * kDay;
    EXPECT_TRUE(start());  // reminded after two days

    prompt();
    press(2);  // rate
    EXPECT_EQ(answers.back(), Apprater::RATE);
    EXPECT_TRUE(record().getBool("userHasRated"));
    // Unlike tryCount, promptCount is not cleared by "later". It stands at 2 after two prompts and
    // is what the event reports as times_seen.
    EXPECT_EQ(record().getInt("promptCount"), 2);
    EXPECT_EQ(analytics.events.back().parameters.at("answer"), "YES");
    EXPECT_EQ(analytics.events.back().parameters.at("app_rating_launched"), "1");
    EXPECT_EQ(analytics.events.back().parameters.at("times_seen"), "2");
    // No in-game page here: the review page by its URL, in the form the desktop opens.
    ASSERT_EQ(opener->opened.size(), 1u);
    // A search with rfind limited to position 0 can match only at the beginning, so this tests the
    // start of the URL and leaves the query after the question mark open.
    EXPECT_EQ(opener->opened[0].rfind(std::string("https://") + settings::kStoreHost +
                                          "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?",
                                      0),
              0u);
    EXPECT_TRUE(launches.empty());  // the store URL reports nothing more
    now += 100 * kDay;
    // Both thresholds are long passed by now, so only the stored userHasRated can hold the prompt
    // back.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(start());  // never again
}

TEST_F(AppraterTest, TheSixthStartPromptsOnlyTwoDaysOn) {
    const double first = now;
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(start());
    now = first + 2 * kDay - 1;
    EXPECT_FALSE(start());  // the sixth, a second early
    now = first + 2 * kDay;
    EXPECT_TRUE(start());
}

TEST_F(AppraterTest, ADeclineIsFinal) {
    // Uses up the six starts on the first day, where the missing days keep them all from
    // prompting; the start three days later then finds both conditions met.
    for (int i = 0; i < 6; ++i) start();
    now += 3 * kDay;
    ASSERT_TRUE(start());
    prompt();
    press(1);
    EXPECT_EQ(answers, (std::vector<Apprater::Result>{Apprater::DECLINE}));
    EXPECT_TRUE(record().getBool("userHasDeclined"));
    EXPECT_TRUE(opener->opened.empty());
    now += 30 * kDay;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(start());
}

TEST_F(AppraterTest, ARatingPageThatNobodyOpensDoesNotSilenceTheRater) {
    // Makes the opener report failure. With no in-game page installed the URL is the only way to
    // the store, so the launch ends as NOT_SHOWN, and userHasRated must stay unwritten or the
    // player would never be asked again.
    opener->openResult = false;
    for (int i = 0; i < 6; ++i) start();
    now += 3 * kDay;
    ASSERT_TRUE(start());
    prompt();
    press(2);
    EXPECT_EQ(launches, (std::vector<Apprater::LaunchResult>{Apprater::NOT_SHOWN}));
    EXPECT_FALSE(record().hasKey("userHasRated"));
    // It asks again once the waiting period has passed anew.
    now += 3 * kDay;
    EXPECT_TRUE(start());
}

TEST_F(AppraterTest, OnSystemEightOnlyTheStoreURLIsTried) {
    lang::Ptr<pf::ScriptedStorePage> page(new pf::ScriptedStorePage);
    // The same number as the appId "42" in the settings, which the rater turns from text into the
    // number it loads.
    page->products = {42};
    pf::StorePage::set(page);
    Apprater::init(config);
    // Changed after init, yet the launches below follow it: the system version is read at the time
    // of launch.
    device->osVersion = "8.4";
    EXPECT_TRUE(Apprater::Impl::launchRating());
    EXPECT_TRUE(page->loads.empty());
    EXPECT_EQ(opener->opened.size(), 1u);

    device->osVersion = "9.0";  // the in-game page first, which reports when shown
    // Called for its launch callback, which fills launches; the alert itself is never answered, as
    // launchRating() is called directly.
    prompt();
    EXPECT_TRUE(Apprater::Impl::launchRating());
    EXPECT_EQ(page->loads, (std::vector<long long>{42}));
    EXPECT_EQ(launches, (std::vector<Apprater::LaunchResult>{Apprater::SHOWN}));  // the in-game variant
    loop.turn(false);  // loaded and shown
    EXPECT_EQ(launches, (std::vector<Apprater::LaunchResult>{Apprater::SHOWN, Apprater::SHOWN}));
    EXPECT_EQ(opener->opened.size(), 1u);

    // A changed setting reaches the rater only through another init. The page then stays at one
    // load while the opener goes from one URL to two.
    config.storeUrlOnly = 7;  // any non-zero value
    Apprater::init(config);
    EXPECT_TRUE(Apprater::Impl::launchRating());
    EXPECT_EQ(page->loads.size(), 1u);
    EXPECT_EQ(opener->opened.size(), 2u);
}

TEST_F(AppraterTest, OnlyANewMajorOrMinorVersionStartsAgain) {
    for (int i = 0; i < 6; ++i) start();
    now += 3 * kDay;
    ASSERT_TRUE(start());
    prompt();
    press(1);  // declined
    // "1.2.3" and "1.2.9" share the prefix "1.2", so the decline stands and only the stored
    // version text moves on. "1.3" has another prefix and clears the decline.
    Apprater::Impl::setAppVersion("1.2.9");
    EXPECT_FALSE(start());
    EXPECT_EQ(record().getString("versionString"), "1.2.9");
    EXPECT_TRUE(record().getBool("userHasDeclined"));
    Apprater::Impl::setAppVersion("1.3");
    EXPECT_FALSE(start());  // reset: counting from 0 again
    EXPECT_FALSE(record().getBool("userHasDeclined"));
    // The start that resets the record is not counted, unlike the very first start, which leaves
    // 1.
    EXPECT_EQ(record().getInt("tryCount"), 0);
    EXPECT_EQ(record().getInt("promptCount"), 1);  // survives
    // The prefix ends before the second dot, and text with fewer than two dots is kept whole.
    // Nothing is parsed as a number: "1..2" has its second dot at index 2 and gives "1.", and
    // "a.b" passes unchanged.
    const std::vector<std::pair<std::string, std::string>> prefixes = {
        {"1.2.3", "1.2"}, {"1.2", "1.2"}, {"1", "1"}, {"", ""}, {"1.2.3.4", "1.2"}, {"1..2", "1."}, {"a.b", "a.b"}};
    for (const auto& [v, p] : prefixes) EXPECT_EQ(apprater::AppraterImplBase::versionPrefix(v), p) << v;
}

TEST_F(AppraterTest, AnEmptyStoredVersionNeverResets) {
    {
        util::RegistryAccessor accessor;
        accessor.getRoot()["tessel"]["Apprater"]["userHasDeclined"] = true;
        accessor.getRoot()["tessel"]["Apprater"]["versionString"] = "";
    }
    EXPECT_FALSE(start());
    EXPECT_TRUE(record().getBool("userHasDeclined"));
    // The start fills in the current version, which gives later starts something to compare with.
    EXPECT_EQ(record().getString("versionString"), "1.2.3");
}

TEST_F(AppraterTest, AStoredTimeInTheFutureIsReplacedByNow) {
    // As after a clock that was set back. If the stored time stayed, the two days would count from
    // day 50 and the first prompt would wait 52 days.
    util::RegistryAccessor().getRoot()["tessel"]["Apprater"]["storedTime"] = now + 50 * kDay;
    start();
    EXPECT_EQ(record().getDouble("storedTime"), std::floor(now));
}

TEST_F(AppraterTest, ValuesOfTheWrongKindReadAsTheirDefaults) {
    {
        util::RegistryAccessor accessor;
        util::JSON& r = accessor.getRoot()["tessel"]["Apprater"];
        // Each value has a kind its reader does not expect: text for a count, a number for a flag,
        // a flag for a time. They read as 0, not rated and no time, so this start is counted as
        // the first.
        r["tryCount"] = "many";
        r["userHasRated"] = 1;
        r["storedTime"] = true;
    }
    EXPECT_FALSE(start());
    EXPECT_EQ(record().getInt("tryCount"), 1);
    EXPECT_EQ(record().getDouble("storedTime"), std::floor(now));
    // A record that is no object at all starts again, logged.
    util::RegistryAccessor().getRoot()["tessel"]["Apprater"] = 5;
    // Created after the bad value is written, so it holds only what the start logs. The message
    // names the kind that was found.
    pftest::LogCapture log;
    EXPECT_FALSE(start());
    EXPECT_EQ(record().getInt("tryCount"), 1);
    EXPECT_TRUE(log.contains("The app rater's record held a Number"));
}

}  // namespace
