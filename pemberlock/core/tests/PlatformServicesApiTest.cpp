// The scripts' platform calls: the text language, local notifications,
// programs, device strings, saved tables and the viewport.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/game/TextGroupSet.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/LocalNotifications.h"
#include "engine/pf/MemoryNotificationScheduler.h"
#include "engine/pf/NotificationScheduler.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/pf/ScriptedUserDefaults.h"
#include "engine/pf/UrlOpener.h"
#include "engine/pf/UserDefaults.h"
#include "engine/game/Resources.h"
#include "pemberlock/core/tests/PlatformApiTestSupport.h"
#include "testing/ZE3VWriter.h"

namespace {

using gametest::EnvVar;
using gametest::PlatformApiTest;

// Runs the language choice against a set of basic texts built in memory, a settings file in the
// app-data folder and the LANG variable. A test must call start() before addBasicTexts(), which
// hands the set to the running game's resources.
class LocaleChoiceTest : public PlatformApiTest {
protected:
    // The basic texts in these languages.
    void addBasicTexts(const std::vector<std::string>& languages) {
        // One row for each language, holding the single text "t" for the single key "k"; only the
        // list of languages matters here.
        std::vector<std::vector<std::string>> texts(languages.size(), std::vector<std::string>{"t"});
        // The bytes are kept in a member because the set's opener reads them whenever it is
        // called, after this method has returned. TearDown drops the game before the members of
        // this class are destroyed.
        m_textFile = testing_support::ZE3VWriter().text(languages, {"k"}, texts).bytes();
        lang::Ptr<game::TextGroupSet> set(new game::TextGroupSet("texts_basic", [this](const std::string&) {
            return lang::Ptr<io::InputStream>(
                new io::ByteArrayInputStream(m_textFile.data(), static_cast<int>(m_textFile.size())));
        }));
        set->readLanguages();
        game->lua().getResources()->addTextGroupSet("TEXTS_BASIC", set);
    }
    // The choice is read from the resources, not from the script call's result: getCurrentLocale()
    // also sets their locale.
    std::string chosen() {
        game->run("getCurrentLocale()");
        return game->lua().getResources()->getLocale();
    }
    // The user's settings file of the app-data folder.
    void writeSettingsFile(const std::string& json) {
        folders.addAppDataFile("UserDefaults.json", json);
        // Leaves the file to its owner alone. A failed ASSERT returns from this helper only, so
        // the calling loop would still go on to its next check.
        ASSERT_EQ(::chmod((folders.appData() + "/UserDefaults.json").c_str(), 0600), 0);
    }

    // The language comes from LANG alone.
    EnvVar language{"LANGUAGE", nullptr};
    // In POSIX both LC_ALL and LC_MESSAGES outrank LANG, so a value inherited from the machine
    // could otherwise decide the cases.
    EnvVar all{"LC_ALL", nullptr};
    EnvVar messages{"LC_MESSAGES", nullptr};
    std::string m_textFile;
};

TEST_F(LocaleChoiceTest, TheSettingsFileThenLangThenTheFallbackChooseTheLanguage) {
    start();
    addBasicTexts({"en_EN", "de_DE", "fr_FR", "ja_JP"});
    struct Case {
        const char* settings;  // null: no settings file
        const char* lang;
        const char* locale;
    };
    // A usable setting wins over LANG; "auto", a value that is not a text or no file at all leaves
    // it to LANG. A bare "ja" finds ja_JP from either source. A named but unavailable setting goes
    // straight to en_EN without trying LANG: pt_BR with a French device does not give fr_FR.
    const Case cases[] = {
        {R"({"locale": "de_DE"})", "fr_FR.UTF-8", "de_DE"},
        {R"({"locale": "auto"})", "fr_FR.UTF-8", "fr_FR"},
        {nullptr, "fr_FR.UTF-8", "fr_FR"},
        {R"({"locale": 7})", "fr_FR.UTF-8", "fr_FR"},       // not a text: the device decides
        {R"({"locale": "pt_BR"})", "fr_FR.UTF-8", "en_EN"},  // the user's choice is not available
        {nullptr, "ja", "ja_JP"},
        {nullptr, "ja_JP.UTF-8", "ja_JP"},
        {R"({"locale": "ja"})", "de_DE", "ja_JP"},
        {nullptr, "pt_BR.UTF-8", "en_EN"},
        {nullptr, "C", "en_EN"},
    };
    // All cases share one game, so they also show that the language is worked out again on each
    // getCurrentLocale() call. The settings file of the case before is deleted first, or a case
    // with null settings would still find it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings ? c.settings : "no settings") + " LANG=" + c.lang);
        ::unlink((folders.appData() + "/UserDefaults.json").c_str());
        if (c.settings) writeSettingsFile(c.settings);
        // Lives for one round of the loop, then puts the earlier LANG back.
        EnvVar lang("LANG", c.lang);
        EXPECT_EQ(chosen(), c.locale);
    }
}

// German is asked for, but no set of basic texts was added, so there is no language list to find
// it in.
TEST_F(LocaleChoiceTest, WithoutTheBasicTextsTheFallbackIsChosen) {
    start();
    EnvVar lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(chosen(), "en_EN");
}

// Notification rules: the user's "gamenotifications", the scripts'
// "notificationsEnabled" and the platform's own "notifications".
class NotificationRules : public PlatformApiTest {
protected:
    // The base SetUp resets the platform services, so the test's own are put in place after it,
    // and before the game starts. The two pointers stay with the fixture so that tests can change
    // the settings and inspect what was scheduled.
    void SetUp() override {
        PlatformApiTest::SetUp();
        defaults = new pf::ScriptedUserDefaults();
        pf::UserDefaults::set(defaults);
        scheduler = new pf::MemoryNotificationScheduler();
        pf::NotificationScheduler::set(scheduler);
        start();
    }
    lang::Ptr<pf::ScriptedUserDefaults> defaults;
    lang::Ptr<pf::MemoryNotificationScheduler> scheduler;
};

TEST_F(NotificationRules, TheTableOfSwitches) {
    struct Case {
        std::optional<bool> gameNotifications;  // user setting "gamenotifications"
        std::optional<bool> notifications;      // user setting "notifications"
        const char* scriptSwitch;               // settings.notificationsEnabled
        bool scheduled;
    };
    // A notification is scheduled unless one of the three switches is false; an unset one counts
    // as on. With "gamenotifications" false and "notifications" true the answer is still no, so
    // neither user setting overrides the other.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "nil", true},
        {true, std::nullopt, "true", true},
        {false, std::nullopt, "true", false},
        {false, true, "nil", false},
        {std::nullopt, std::nullopt, "false", false},
        {true, true, "false", false},
        {std::nullopt, std::nullopt, "0", true},  // only false switches it off
        {true, false, "true", false},
        {std::nullopt, false, "nil", false},
    };
    for (const Case& c : cases) {
        // In the trace 1 and 0 are the set values and -1 means the setting is absent.
        SCOPED_TRACE(testing::Message() << "gamenotifications " << (c.gameNotifications ? *c.gameNotifications : -1)
                                        << " notifications " << (c.notifications ? *c.notifications : -1) << " script "
                                        << c.scriptSwitch);
        // Starts from an empty object so that an unset optional means a missing key, not the value
        // of the case before.
        defaults->values = util::JSON(util::JSON::ObjectType());
        if (c.gameNotifications) defaults->values["gamenotifications"] = *c.gameNotifications;
        if (c.notifications) defaults->values["notifications"] = *c.notifications;
        game->run(std::string("settings.notificationsEnabled = ") + c.scriptSwitch);
        // Clears what an earlier case scheduled; otherwise a refused case would not find the
        // scheduler empty.
        game->run("removeAllNotifications()");
        EXPECT_EQ(game->eval("addNotificationAfter('daily', 60, 'Come back', 'unused')"), c.scheduled ? "true" : "false");
        ASSERT_EQ(scheduler->notifications.size(), c.scheduled ? 1u : 0u);
    }
}

TEST_F(NotificationRules, ANameIsScheduledOnceAndRemovalsReachThePlatform) {
    EXPECT_EQ(game->eval("addNotificationAfter('daily', 60, 'first', '')"), "true");
    // Adding a name again succeeds but does not add an entry: three calls leave two notifications,
    // one for each name.
    EXPECT_EQ(game->eval("addNotificationAfter('daily', 120, 'second', '')"), "true");
    EXPECT_EQ(game->eval("addNotificationAfter('weekly', 600, 'third', '')"), "true");
    ASSERT_EQ(scheduler->notifications.size(), 2u);
    EXPECT_EQ(game->eval("removeNotification('daily')"), "true");
    // The name is gone by now, so a second removal reports false.
    EXPECT_EQ(game->eval("removeNotification('daily')"), "false");
    EXPECT_EQ(scheduler->notifications.size(), 1u);
    // Switching on leaves the scheduled ones alone, while switching off removes them: weekly
    // survives the first call and not the second.
    game->run("setNotificationsEnabled(true)");
    EXPECT_EQ(scheduler->notifications.size(), 1u);
    game->run("setNotificationsEnabled(false)");
    EXPECT_EQ(scheduler->notifications.size(), 0u);
}

TEST_F(NotificationRules, ADueNotificationReachesTheScriptsCallback) {
    game->run("function onNote(name) noted = name end setNotificationCallback('onNote')");
    EXPECT_EQ(game->eval("addNotificationAfter('daily', 60, 'Come back', '')"), "true");
    // The wall clock reads now through the base fixture's source, so this moves the game's time
    // one second past the 60 s delay without waiting. The callback is checked after update(),
    // which delivers what is due.
    now += 61;
    pf::LocalNotifications::update();
    EXPECT_EQ(game->eval("noted"), "daily");
}

// The script switch lives in the settings table, so without that table the call raises an error
// instead of taking the switch as unset. The scheduler must still be empty afterwards, which shows
// that the error comes before anything is scheduled.
TEST_F(NotificationRules, WithoutTheScriptsSettingsTableTheBindingsErrorIsRaised) {
    game->run("gamelua.settings = nil");
    try {
        game->run("addNotificationAfter('daily', 60, 'x', '')");
        // Reached only when run() raised nothing, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Tried to get a Lua table from index 'settings'"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(scheduler->notifications.empty());
}

TEST_F(PlatformApiTest, ProgramsOpenThroughTheCheckedLauncher) {
    lang::Ptr<pf::RecordingUrlOpener> opener(new pf::RecordingUrlOpener());
    pf::UrlOpener::set(opener);
    start();
    struct Case {
        const char* url;
        const char* canOpen;
        const char* opened;
    };
    const Case cases[] = {
        {"https://example.org/page", "true", "true"},
        {"unknownscheme://x", "false", "false"},  // no scheme this game opens: the system never sees it
        {"file:///etc/passwd", "false", "false"},
        {"no scheme at all", "false", "false"},
        {"https://example.org/a b", "false", "false"},  // a space is refused before the system sees it
    };
    // Both calls are made for each address, and a refusal is a plain false, not a script error.
    for (const Case& c : cases) {
        EXPECT_EQ(game->eval(std::string("canOpenProgram('") + c.url + "')"), c.canOpen) << c.url;
        EXPECT_EQ(game->eval(std::string("openProgram('") + c.url + "')"), c.opened) << c.url;
    }
    // Asking with canOpenProgram() opens nothing: of ten calls only the openProgram() for the
    // https page reaches the opener.
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.org/page"}));
}

// The resources' own openURL keeps the same rule as openProgram: an address with a space gives
// false and is not passed on.
TEST_F(PlatformApiTest, TheResourcesOpenUrlsThroughTheCheckedLauncher) {
    lang::Ptr<pf::RecordingUrlOpener> opener(new pf::RecordingUrlOpener());
    pf::UrlOpener::set(opener);
    start();
    EXPECT_EQ(game->eval("res.openURL('https://example.org/res')"), "true");
    EXPECT_EQ(game->eval("res.openURL('https://example.org/a b')"), "false");
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.org/res"}));
}

TEST_F(PlatformApiTest, DeviceStringsComeFromThePlatformAndFullScreenSizesAreZero) {
    lang::Ptr<pf::ScriptedDevicePlatform> device(new pf::ScriptedDevicePlatform());
    device->osName = "Linux";
    device->osVersion = "6.1.0";
    device->model = "Board 7";
    device->manufacturer = "Maker";
    pf::DevicePlatform::set(device);
    start();
    EXPECT_EQ(game->eval("getOSName() .. '|' .. getOSVersion() .. '|' .. getModel() .. '|' .. getManufacturer()"),
              "Linux|6.1.0|Board 7|Maker");
    // The scripted device sets no screen size; the scripts get 0 for both.
    EXPECT_EQ(game->eval("getFullScreenWidth() .. ' ' .. getFullScreenHeight()"), "0 0");
}

TEST_F(PlatformApiTest, ASavedTableLoadsUnderItsKeyAndOnlyFromTheAppDataFolder) {
    start();
    // The file is written after the game has started, so it is read at the time of the call. Its
    // globals become fields of the table named by the second argument.
    folders.addSave("progress.lua", "level = 4 stars = {3, 2}");
    game->run("loadTableFromFile('progress.lua', 'progress')");
    EXPECT_EQ(game->eval("progress.level .. ' ' .. progress.stars[2]"), "4 2");
    game->run("loadTableFromFile('missing.lua', 'nothing')");
    // A file that does not exist still gives a table, unlike a refused name, which leaves the
    // variable nil.
    EXPECT_EQ(game->eval("_G.type(nothing)"), "table");

    // A save beside the app-data folder must not be reachable by name.
    folders.addSave("../outside.lua", "secret = 1");
    gametest::LogRecorder log;
    // The names cover a step up, a step up hidden behind a subfolder, an absolute path, an empty
    // name, a bare parent and a backslash. The last passes through two levels of escaping: C++
    // turns four backslashes into two, and Lua turns those into one.
    for (const char* name : {"../outside.lua", "sub/../../outside.lua", "/etc/passwd", "", "..", "a\\\\b"}) {
        game->run(std::string("loadTableFromFile('") + name + "', 'escaped')");
        EXPECT_EQ(game->eval("escaped"), "nil") << name;
    }
    EXPECT_TRUE(log.contains("Refusing to load a table from"));
}

TEST_F(PlatformApiTest, TheOffsetViewportKeepsTheContextsSize) {
    start();
    // Both offsets are cut toward zero, so 10.9 gives 10 and -20.5 gives -20. The right and bottom
    // edges are counted from the cut values, which keeps the size exactly that of the context.
    game->run("setOffsetedViewport(10.9, -20.5)");
    const gr::Rect& v = game->context().getViewport();
    EXPECT_EQ(v.left, 10);
    EXPECT_EQ(v.top, -20);
    EXPECT_EQ(v.right, 10 + game->context().getWidth());
    EXPECT_EQ(v.bottom, -20 + game->context().getHeight());
}

TEST_F(PlatformApiTest, AScreenshotIsWrittenAtTheFramesEndAndOnlyIntoTheAppData) {
    start();
    struct Case {
        const char* name;
        std::string path;  // empty: refused
    };
    // A leading slash does not leave the folder: "/tmp/shot.png" ends up under the app data. A
    // path that climbs out is refused, also when it first goes into a subfolder, and so is an
    // empty name.
    const Case cases[] = {
        {"shot.png", folders.appData() + "/shot.png"},
        {"/tmp/shot.png", folders.appData() + "/tmp/shot.png"},
        {"../shot.png", ""},
        {"shots/../../shot.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        gametest::LogRecorder log;
        // Records of the case before would otherwise count as screenshots of this one.
        game->context().clearRecords();
        game->run(std::string("captureScreen('") + c.name + "')");
        EXPECT_TRUE(game->context().subjects("captureScreen").empty()) << "not before the frame's end";
        // The script call only files a request; the frame carries it out. The second frame would
        // show a request that was not cleared after use.
        game->app().update(0.016f, &game->context());
        game->app().update(0.016f, &game->context());  // one request, one screenshot
        const std::vector<std::string> written = game->context().subjects("captureScreen");
        if (c.path.empty()) {
            EXPECT_TRUE(written.empty()) << c.name;
            EXPECT_TRUE(log.contains("Refusing a screenshot")) << c.name;
        } else {
            EXPECT_EQ(written, std::vector<std::string>{c.path}) << c.name;
        }
    }
}

TEST_F(PlatformApiTest, TheChannelLimitReachesTheMixerWhichRefusesATrackOutOfRange) {
    start();
    if (!game->lua().getResources()->getAudioOutput()) GTEST_SKIP() << "no audio output on this machine";
    // Neither call may raise: 7 is the last valid track, and a fractional track and a limit of -1
    // are both accepted.
    game->run("setChannelCountLimit(2.7, 3) setChannelCountLimit(7, -1)");
    try {
        // Tracks count from 0, so 8 is the first one past the end. The mixer's error must come
        // back out through the script call.
        game->run("setChannelCountLimit(8, 2)");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Track 8 out of bounds! Range [0-7]"), std::string::npos) << e.what();
    }
}

}  // namespace
