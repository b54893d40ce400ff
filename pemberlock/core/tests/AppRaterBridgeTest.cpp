// The scripts' native.apprater.showAlert: every call is a use of the rater;
// the alert shows, with the game's texts, only when it is due and asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/linux/MainLoop.h"
#include "engine/game/TextGroupSet.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/pf/ScriptedAlertPresenter.h"
#include "engine/util/RegistryAccessor.h"
#include "pemberlock/core/tests/PlatformApiTestSupport.h"
#include "testing/ZE3VWriter.h"

namespace {

using gametest::PlatformApiTest;

// One day in seconds, the unit of now.
constexpr double kDay = 86400;

// Runs the bridge against a scripted alert presenter that records what is shown, with the use
// count read back from the registry.
class AppRaterBridgeTest : public PlatformApiTest {
protected:
    void SetUp() override {
        PlatformApiTest::SetUp();
        loop.useManualClock(1000);
        alerts = new pf::ScriptedAlertPresenter;
        // Set before a test calls start(), so the presenter is in place from the game's first
        // alert on.
        pf::AlertPresenter::set(alerts);
    }
    void showAlert(bool flag) { game->run(std::string("_G.native.apprater.showAlert(") + (flag ? "true" : "false") + ", 'level won')"); }
    // Opens the registry anew on each call, so it sees what the bridge has stored, not a value
    // kept by the test.
    int uses() {
        util::RegistryAccessor registry;
        return registry.getRoot()["tessel"]["Apprater"].getInt("tryCount");
    }
    // The rater's texts in English, loaded as the current language.
    void addRaterTexts() {
        // Held in a member because the reader below takes the bytes from it whenever the set opens
        // its file, which may be after this method has returned.
        m_file = testing_support::ZE3VWriter()
                     .text({"en_EN"},
                           {"APPIRATER_MESSAGE_TITLE", "APPIRATER_RATE_BUTTON", "APPIRATER_CANCEL_BUTTON",
                            "APPIRATER_RATE_LATER"},
                           {{"Enjoying {0}?", "Rate {0}", "No, thanks", "Remind me later"}})
                     .bytes();
        lang::Ptr<game::TextGroupSet> set(new game::TextGroupSet("texts_apprater", [this](const std::string&) {
            return lang::Ptr<io::InputStream>(
                new io::ByteArrayInputStream(m_file.data(), static_cast<int>(m_file.size())));
        }));
        set->readLanguages();
        game::Resources* resources = game->lua().getResources();
        resources->addTextGroupSet("TEXTS_APPRATER", set);
        resources->setLocale("en_EN");
        resources->loadLocale("TEXTS_APPRATER", "en_EN");
    }

    framework::MainLoop loop;
    lang::Ptr<pf::ScriptedAlertPresenter> alerts;
    std::string m_file;
};

TEST_F(AppRaterBridgeTest, EveryCallCountsAUseAndOnlyTheFlagShowsTheDueAlert) {
    start();
    // The game's thresholds: six uses and two days.
    for (int i = 1; i <= 5; ++i) {
        // The flag is true on calls 2 and 4, which must show nothing because the thresholds are
        // not met.
        showAlert(i % 2 == 0);
        EXPECT_EQ(uses(), i);
    }
    // Five uses and two days are still one use short; the sixth call makes the alert due.
    now += 2 * kDay;
    for (int i = 6; i <= 9; ++i) {
        showAlert(false);  // due, but not asked for
        EXPECT_EQ(uses(), i);
    }
    // Covers both halves: asked for before it was due, and due without being asked for.
    EXPECT_TRUE(alerts->shown.empty());
    showAlert(true);
    EXPECT_EQ(uses(), 10);
    ASSERT_EQ(alerts->shown.size(), 1u);
    // No "TEXTS_APPRATER": the keys stand for the texts.
    EXPECT_EQ(alerts->shown[0].message, "APPIRATER_MESSAGE_TITLE");
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"APPIRATER_RATE_LATER", "APPIRATER_CANCEL_BUTTON",
                                                                   "APPIRATER_RATE_BUTTON"}));
}

TEST_F(AppRaterBridgeTest, TheAlertUsesTheLocalisedTextsWithTheDisplayName) {
    start();
    addRaterTexts();
    // Five uses here and the asking call as the sixth meet the threshold once two days have
    // passed.
    for (int i = 0; i < 5; ++i) showAlert(false);
    now += 2 * kDay;
    showAlert(true);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].message, "Enjoying Pemberlock Free?");
    EXPECT_EQ(alerts->shown[0].buttons,
              (std::vector<std::string>{"Remind me later", "No, thanks", "Rate Pemberlock Free"}));
    // While it is open the uses still count, and no second alert comes.
    showAlert(true);
    // Five silent uses, the call that opened the alert and the one made while it was open.
    EXPECT_EQ(uses(), 7);
    EXPECT_EQ(alerts->shown.size(), 1u);
}

TEST_F(AppRaterBridgeTest, ALanguageThatIsNotLoadedFallsBackToTheKeys) {
    start();
    addRaterTexts();
    // Only en_EN texts were loaded, so the current language has none and the title falls back to
    // its key.
    game->lua().getResources()->setLocale("de_DE");
    for (int i = 0; i < 5; ++i) showAlert(false);
    now += 2 * kDay;
    showAlert(true);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].message, "APPIRATER_MESSAGE_TITLE");
}

}  // namespace
