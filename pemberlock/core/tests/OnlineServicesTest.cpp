// The game's online services driven from Lua against the local cloud on
// loopback: analytics events at the collector and push payloads as script
// events, the cross-promotion shelf made once there is an identity, cloud
// assets with their statuses and errors, and the remote configuration from
// the bundle, the cache and the cloud.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cloud/core/CloudServiceException.h"
#include "cloud/shelf/QuilmShelf.h"
#include "pemberlock/core/DataPack.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/tests/OnlineGameTest.h"
#include "pemberlock/online/AnalyticsService.h"
#include "pemberlock/online/QuilmAssetService.h"
#include "pemberlock/online/QuilmShelfLuaObject.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/CollectorService.h"

namespace {

using OnlineServices = OnlineGameTest;

// A remote configuration document; limit is its "configValidUpToVersion"
// ("" for none), star the first promotion star limit, so tests can tell
// copies apart.
nlohmann::json configuration(const std::string& limit, int star) {
    // nlohmann turns a brace list into an object when each element is a pair that starts with a
    // string, so the pairs become members while "tiers" {1, 2} stays an array. Two campaigns share
    // the name "spring"; the load test expects the later one's discount, 25.
    nlohmann::json doc = {
        {"quilm_id_promo_popup", {{"starlimit1", star}, {"starlimit2", 20}, {"starlimit3", 30}}},
        {"powerupschool_popup", {{"enabled", true}, {"starlimit", 5}}},
        {"powerup_tip_popup",
         {{"enabled", false}, {"frequency", 3}, {"levels", {{{"name", "A"}, {"type", "X"}}, {{"name", "B"}, {"type", "Y"}}}}}},
        {"UI", {{"unlockcodekeyboard_enabled", true}}},
        {"campaigns",
         {{{"name", "spring"}, {"discount", 10}}, {{"name", "spring"}, {"discount", 25}, {"tiers", {1, 2}}}}},
        {"ageGenderQuery", {{"minimumAge", 13}}},
        {"newestGameVersion", {{"major", 1}, {"minor", 8}, {"change", 2}}},
        {"video_rewards", {{"notAvailableIfMorePowerupsThan", 4}}},
    };
    // With no limit the key is left out altogether, which is a case of its own: a cached copy
    // without it is not used.
    if (!limit.empty()) {
        int major = 0, minor = 0, change = 0;
        // Read as three numbers, so "1.10.0" gives 1, 10, 0 and can rank above 1.7.0, which it
        // would not as text. Parts that are missing keep their zero.
        std::sscanf(limit.c_str(), "%d.%d.%d", &major, &minor, &change);
        doc["configValidUpToVersion"] = {{"major", major}, {"minor", minor}, {"change", change}};
    }
    return doc;
}

// The document as the game's packer writes a data file.
std::string packed(const nlohmann::json& doc) {
    // The same document must pack to the same bytes on each call: the load test packs it once to
    // serve it and again to compare it with the stored file.
    const std::vector<uint8_t> bytes = DataPack::dataFile("remote_configuration.json", doc.dump(), getDataFileKey());
    // Built from the range, not from a C string, so zero bytes in the packed data do not cut it
    // short.
    return std::string(bytes.begin(), bytes.end());
}

// Relative to the app data folder. The part after the slash is also the asset's name in
// QuilmAssetService calls and events.
const char* const kServerCopy = "assets_service/remote_configuration_server.zip";
const char* const kDefaultCopy = "config/remote_configuration_default.zip";

// --- analytics ---

TEST_F(OnlineServices, LogEventReachesTheCollectorWithItsParameters) {
    startGame();
    // Before the scripts initialise the cloud no session runs: this one stays here.
    game->run("QuilmAnalytics.logEvent('beforeInit', 'k', 'v')");
    game->run("native_initializeCloudServices()");
    ASSERT_TRUE(game->lua().getCloudManager()->getService<AnalyticsService>().lock()->isSessionRunning());
    // Any thirty events in a row include a 30th, whatever the count was before, so the fillers
    // force a send after all the named events are queued.
    game->run(
        "QuilmAnalytics.logEvent('plain')\n"
        "QuilmAnalytics.logEvent('text', 'only')\n"
        "QuilmAnalytics.logEvent('table', { a = 'x', n = 5, [3] = 'three', b = 'y' })\n"
        "QuilmAnalytics.logEvent('pair', 'k', 'v')\n"
        "QuilmAnalytics.logEvent('four', 'a', 'b', 'c')\n"
        "QuilmAnalytics.logEvent('number', 5)\n"
        // Every 30th event sends the queue at once.
        "for i = 1, 30 do QuilmAnalytics.logEvent('filler') end\n");
    auto& collector = cloud.service<localcloud::CollectorService>();
    auto find = [&](const std::string& name) -> const localcloud::CollectorService::Event* {
        // Static so that the returned pointer outlives the call. The next call refills the vector,
        // so a pointer from an earlier find must not be used after it.
        static std::vector<localcloud::CollectorService::Event> events;
        events = collector.events();
        for (const auto& event : events)
            if (event.name == name) return &event;
        return nullptr;
    };
    // "number" is the last named event logged, so the checks below look up the earlier ones
    // without waiting again.
    ASSERT_TRUE(pump([&] { return find("number") != nullptr; }));
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    // A lone string becomes a key with an empty value. Of a table, the entries with string key and
    // string value are kept: n = 5 and [3] = 'three' drop out. Three extra arguments, or a lone
    // number, still send the event but with no parameters.
    const struct {
        const char* name;
        Parameters parameters;
    } cases[] = {
        {"plain", {}},
        {"text", {{"only", ""}}},
        {"table", {{"a", "x"}, {"b", "y"}}},
        {"pair", {{"k", "v"}}},
        {"four", {}},
        {"number", {}},
    };
    for (const auto& c : cases) {
        const auto* event = find(c.name);
        ASSERT_NE(event, nullptr) << c.name;
        // Sorted in a copy, because Lua walks a table in no fixed order and "a" and "b" may arrive
        // either way round.
        Parameters sorted = event->parameters;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.parameters) << c.name;
    }
    EXPECT_EQ(find("beforeInit"), nullptr);
    EXPECT_FALSE(collector.logs().empty());
}

TEST_F(OnlineServices, LogEventWithArgumentsOfTheWrongTypeIsAScriptError) {
    startGame();
    // pcall turns the script error into false. A number as the second of two arguments passes in
    // the test above; as the value after a key it is an error, as is a table in the key's place or
    // a name that is missing or no string.
    for (const char* call : {"QuilmAnalytics.logEvent(5)", "QuilmAnalytics.logEvent('n', 'k', 5)",
                             "QuilmAnalytics.logEvent('n', {}, 'v')", "QuilmAnalytics.logEvent()"})
        EXPECT_EQ(game->eval(std::string("(pcall(function() ") + call + " end))"), "false") << call;
}

TEST_F(OnlineServices, PushPayloadsBecomeScriptEventsWithTypeAndAlert) {
    startGame();
    // The type is "s_" plus the channel. A "service" object without a channel gives an empty type
    // with no prefix, while a missing or flat "service" gives the placeholder text. The "aps"
    // alert goes before the "gcm" one. An alert or channel that is not a string drops the whole
    // event, as does text that is no JSON.
    const struct {
        const char* payload;
        const char* type;  // nullptr: no event
        const char* text;
    } cases[] = {
        {R"({"service": {"channel": "news"}, "aps": {"alert": "A"}, "gcm": {"alert": "G"}})", "s_news", "A"},
        {R"({"service": {}, "gcm": {"alert": "G"}})", "", "G"},
        {R"({"aps": {}})", "s_(No 'service' object attached)", ""},
        {R"({"service": "flat"})", "s_(No 'service' object attached)", ""},
        {R"({"service": {"channel": "x"}, "aps": {"alert": {"body": "object"}}})", nullptr, nullptr},
        {R"({"service": {"channel": 7}})", nullptr, nullptr},
        {"not json {", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Emptied for each payload, so the counts below are of this one alone.
        game->run("events = {}");
        gametest::LogRecorder log;
        lang::event::post(QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED, std::string("s"), std::string(c.payload),
                          true);
        lang::event::process(0);
        // Whatever the payload holds stays out of the log.
        for (const std::string& line : log.messages()) EXPECT_EQ(line.find(c.payload), std::string::npos) << line;
        if (!c.type) {
            EXPECT_EQ(game->eval("count('EID_ANALYTICS_PUSH_NOTIFICATION_WORKED')"), "0") << c.payload;
            EXPECT_TRUE(log.contains("Can't parse the JSON payload of a remote notification for analytics"));
            continue;
        }
        // Must hold before going on, since the next two lines index the first event.
        ASSERT_EQ(game->eval("count('EID_ANALYTICS_PUSH_NOTIFICATION_WORKED')"), "1") << c.payload;
        EXPECT_EQ(game->eval("named('EID_ANALYTICS_PUSH_NOTIFICATION_WORKED')[1].details.type"), c.type);
        EXPECT_EQ(game->eval("named('EID_ANALYTICS_PUSH_NOTIFICATION_WORKED')[1].details.textString"), c.text);
    }
}

// --- the shelf ---

TEST_F(OnlineServices, TheShelfIsMadeAtTheFirstUpdateThatFindsAnIdentity) {
    // The offline round shows that updates alone never make the shelf; the online round shows that
    // one update is enough. Each round ends its game so that the next starts with a new bridge.
    for (bool online : {false, true}) {
        startGame(online);
        QuilmShelfLuaObject* bridge = game->app().getShelf();
        ASSERT_NE(bridge, nullptr);
        // Set while there is no shelf yet: the bridge has to remember both flags and hand them
        // over when it makes one, as the checks on getImpl() show.
        game->run("native.QuilmShelf.setAllowed(true) native.QuilmShelf.setInputCapturing(true)");
        // The wish is stored, but nothing captures input until a shelf exists.
        EXPECT_EQ(game->eval("native.QuilmShelf.isCapturingInput()"), "false");
        game->run("native.QuilmShelf.render()");
        EXPECT_EQ(bridge->getShelf(), nullptr);
        game->run("native.QuilmShelf.update(1 / 60)");
        if (!online) {
            game->run("native.QuilmShelf.update(1 / 60) native.QuilmShelf.render()");
            EXPECT_EQ(bridge->getShelf(), nullptr);
            EXPECT_EQ(game->eval("native.QuilmShelf.isCapturingInput()"), "false");
            endGame();
            continue;
        }
        ASSERT_NE(bridge->getShelf(), nullptr);
        EXPECT_TRUE(bridge->getShelf()->getImpl()->inputCapturing);
        EXPECT_TRUE(bridge->getShelf()->getImpl()->allowed);
        // Its own ads manager waits for the game's ads service.
        game->run("native.QuilmShelf.update(1 / 60)");
        EXPECT_FALSE(bridge->getShelf()->getImpl()->adsManager) << "made before the game's ads service was there";
        // The order matters: the services come first, then an update, since it is in an update
        // that the shelf picks up the ads service.
        game->run("native_initializeCloudServices() native.QuilmShelf.update(1 / 60)");
        EXPECT_TRUE(bridge->getShelf()->getImpl()->adsManager);
        // With a shelf in place the flag reaches it, and both update and render must still work
        // while it is not allowed.
        game->run("native.QuilmShelf.setAllowed(false) native.QuilmShelf.update(1 / 60) native.QuilmShelf.render()");
        EXPECT_FALSE(bridge->getShelf()->getImpl()->allowed);
        EXPECT_EQ(game->eval("pcall(native.QuilmShelf.setAllowed, 'yes')"), "false");
        endGame();
    }
}

// --- cloud assets ---

TEST_F(OnlineServices, AnAssetIsDownloadedOnceItsServiceIsInitialised) {
    // The length 8 counts three control bytes and the five characters of " pack". The same literal
    // is compared with the stored file further down.
    cloud.service<localcloud::CdnService>().put("level-pack.bin", std::string("\x01\x02\x03 pack", 8));
    startGame();
    // The scripts hear of assets from the first activation on.
    game->app().activate(true);
    game->run("QuilmAssetService.loadAsset('level-pack.bin')");
    // Enough frames for a download started too early to show up in the status or in the journal.
    frames(10);
    EXPECT_EQ(game->eval("QuilmAssetService.getAssetStatus('level-pack.bin')"), "IDLE");
    EXPECT_EQ(game->eval("QuilmAssetService.getAssetPath('level-pack.bin')"), "");
    EXPECT_TRUE(cloud.journal("/assets/").empty());

    game->run("native_initializeCloudServices() QuilmAssetService.loadAsset('level-pack.bin')");
    // The request has to be made again after initialisation; this waits for that second one.
    ASSERT_TRUE(pumpFor("QuilmAssetService.getAssetStatus('level-pack.bin') == 'SUCCESS'"));
    // Lets the last status events reach the scripts before the event list is read.
    frames(5);
    // The path is given relative to the asset folder, while the file itself lies under
    // assets_service/ in app data.
    EXPECT_EQ(game->eval("QuilmAssetService.getAssetPath('level-pack.bin')"), "level-pack.bin");
    EXPECT_EQ(folders.readAppDataFile("assets_service/level-pack.bin"), std::string("\x01\x02\x03 pack", 8));
    // The scripts heard DOWNLOADING, then SUCCESS with the path (and IDLE
    // whenever the remote configuration's download changed first).
    EXPECT_EQ(game->eval("(function() local r = {} for _, e in ipairs(named('EID_CLOUD_ASSET_STATUS_CHANGED')) do"
                         " if e.details.asset == 'level-pack.bin' and e.details.status ~= 'IDLE'"
                         " and r[#r] ~= e.details.status then"
                         " r[#r + 1] = e.details.status end end return table.concat(r, ',') end)()"),
              "DOWNLOADING,SUCCESS");
    // Keeps the last path seen, so this is the one that came with the final status of the asset.
    EXPECT_EQ(game->eval("(function() local p for _, e in ipairs(named('EID_CLOUD_ASSET_STATUS_CHANGED')) do"
                         " if e.details.asset == 'level-pack.bin' then p = e.details.filePath end end return p end)()"),
              "level-pack.bin");
    // A second request of a downloaded asset starts nothing.
    const size_t listings = cloud.journal("/assets/").size();
    game->run("QuilmAssetService.loadAsset('level-pack.bin')");
    frames(10);
    EXPECT_EQ(cloud.journal("/assets/").size(), listings);
    // The result tells whether there was something to remove, so the second call gives false, and
    // the asset is back to IDLE as if never asked for.
    EXPECT_EQ(game->eval("QuilmAssetService.removeAsset('level-pack.bin')"), "true");
    EXPECT_EQ(game->eval("QuilmAssetService.removeAsset('level-pack.bin')"), "false");
    EXPECT_EQ(game->eval("QuilmAssetService.getAssetStatus('level-pack.bin')"), "IDLE");
}

TEST_F(OnlineServices, AFailedAssetReportsItsErrorAndIsTriedAgain) {
    cloud.service<localcloud::CdnService>().put("music.ogg", std::string("OggS music"));
    // One scripted answer, used up by the first download. After it the CDN serves the real file,
    // which lets the second request succeed.
    cloud.script("GET", "/cdn/*", {localcloud::ScriptedAnswer::code(404, R"({"error": "not here"})")});
    startGame();
    game->app().activate(true);
    game->run("native_initializeCloudServices() QuilmAssetService.loadAsset('music.ogg')");
    ASSERT_TRUE(pumpFor("QuilmAssetService.getAssetStatus('music.ogg') == 'FAILURE'"));
    // (The remote configuration, which this cloud does not have, fails too.)
    game->run("function musicErrors() local r = {} for _, e in ipairs(named('EID_CLOUD_ASSET_ERROR')) do"
              " if e.details.asset == 'music.ogg' then r[#r + 1] = e.details.error end end"
              " return table.concat(r, ',') end");
    // Waited for apart from the status, as the error is an event of its own and need not have
    // reached the scripts yet.
    ASSERT_TRUE(pumpFor("musicErrors() ~= ''"));
    frames(5);
    // The errors are joined with commas, so an exact match also proves that there was just one.
    EXPECT_EQ(game->eval("musicErrors()"), "ERROR_404_FILE_NOT_FOUND");
    EXPECT_EQ(game->eval("QuilmAssetService.getAssetPath('music.ogg')"), "");
    // Asked for again, a failed asset downloads anew.
    game->run("QuilmAssetService.loadAsset('music.ogg')");
    ASSERT_TRUE(pumpFor("QuilmAssetService.getAssetStatus('music.ogg') == 'SUCCESS'"));
    EXPECT_EQ(folders.readAppDataFile("assets_service/music.ogg"), "OggS music");
}

TEST_F(OnlineServices, AnAssetNameOutsideTheAssetFolderIsRefused) {
    startGame();
    game->app().activate(true);
    game->run("native_initializeCloudServices()");
    frames(5);
    // Initialisation starts the remote configuration's download by itself; its requests are
    // dropped here so that the journal check at the end speaks of the refused names.
    cloud.clearJournal();
    // A step up, an absolute path, a path that leaves the folder midway ("a/.." is back at the
    // folder, the next ".." is above it), and no name at all.
    for (const char* name : {"../escape.txt", "/etc/passwd", "a/../../b", ""}) {
        // Also drops the error of the remote configuration, which this cloud lacks; otherwise the
        // count of 1 could be met by the wrong event.
        game->run("events = {}");
        game->run(std::string("QuilmAssetService.loadAsset('") + name + "')");
        ASSERT_TRUE(pumpFor("count('EID_CLOUD_ASSET_ERROR') == 1")) << name;
        EXPECT_EQ(game->eval("named('EID_CLOUD_ASSET_ERROR')[1].details.error"), "ERROR_INVALID_ARGUMENT");
        // The event does not repeat the refused name, so a script cannot tell from it which
        // request failed.
        EXPECT_EQ(game->eval("named('EID_CLOUD_ASSET_ERROR')[1].details.asset"), "nil");
        EXPECT_EQ(game->eval(std::string("QuilmAssetService.getAssetStatus('") + name + "')"), "IDLE");
    }
    EXPECT_TRUE(cloud.journal("/assets/").empty());
    // A wrong type raises a script error instead of an error event, and Lua's usual turning of
    // numbers into strings does not apply.
    EXPECT_EQ(game->eval("pcall(QuilmAssetService.loadAsset, 5)"), "false");
}

TEST(CloudAssetErrors, FailedCallsAreClassifiedByTheirMessageAndStatus) {
    // Message and status both count, in a fixed order: the second row holds both a 404 and an SSL
    // text, and the 404 wins. A status of 404 is enough by itself. ERROR_COULD_NOT_RESOLVE_HOST is
    // also the fallback, as the 503 and the wrong hash show. Lost connections count as failures to
    // connect, but a timeout has its own kind.
    const struct {
        const char* message;
        int code;
        QuilmAssetService::ECloudAssetError kind;
    } cases[] = {
        {"Couldn't resolve host name", 0, QuilmAssetService::ERROR_COULD_NOT_RESOLVE_HOST},
        {"HTTP 404 Not Found and SSL connect error", 0, QuilmAssetService::ERROR_404_FILE_NOT_FOUND},
        {"SSL connect error", 0, QuilmAssetService::ERROR_SSL_CONNECT_ERROR},
        {"Unable to load resource http://h/x : {}", 404, QuilmAssetService::ERROR_404_FILE_NOT_FOUND},
        {"Unable to load resource http://h/x : {}", 503, QuilmAssetService::ERROR_COULD_NOT_RESOLVE_HOST},
        {"Incorrect file hash", 0, QuilmAssetService::ERROR_COULD_NOT_RESOLVE_HOST},
        {"HTTP Exception: Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server", -1,
         QuilmAssetService::ERROR_COULD_NOT_CONNECT},
        {"HTTP Exception: Recv failure: Connection reset by peer", -1, QuilmAssetService::ERROR_COULD_NOT_CONNECT},
        {"HTTP Exception: transfer closed with 40 bytes remaining to read", -1,
         QuilmAssetService::ERROR_COULD_NOT_CONNECT},
        {"HTTP Exception: HTTP request did timeout", -1, QuilmAssetService::ERROR_TIMED_OUT},
    };
    for (const auto& c : cases) EXPECT_EQ(QuilmAssetService::classify(c.message, c.code), c.kind) << c.message;
    EXPECT_STREQ(QuilmAssetService::errorName(QuilmAssetService::ERROR_COULD_NOT_CONNECT), "ERROR_COULD_NOT_CONNECT");
    EXPECT_STREQ(QuilmAssetService::errorName(QuilmAssetService::ERROR_TIMED_OUT), "ERROR_TIMED_OUT");
    // A number outside the errors gives null, not an empty string, so callers must check before
    // they use it as text.
    EXPECT_EQ(QuilmAssetService::errorName(6), nullptr);
    EXPECT_EQ(QuilmAssetService::errorName(-1), nullptr);
}

// A cloud that refuses the connection (nothing listens on its loopback
// port): the remote configuration's download fails as that, not as a name
// that did not resolve.
TEST_F(OnlineServices, ARefusedConnectionIsToldAsOne) {
    startGame();
    game->app().activate(true);
    // Stopped once the game is up but before the services start, so that their first request
    // already meets a closed port.
    cloud.stop();
    game->run("native_initializeCloudServices()");
    // No script asked for an asset: the one error comes from the download that initialisation
    // starts.
    ASSERT_TRUE(pumpFor("count('EID_CLOUD_ASSET_ERROR') == 1"));
    EXPECT_EQ(game->eval("named('EID_CLOUD_ASSET_ERROR')[1].details.asset"), "remote_configuration_server.zip");
    EXPECT_EQ(game->eval("named('EID_CLOUD_ASSET_ERROR')[1].details.error"), "ERROR_COULD_NOT_CONNECT");
}

// --- the remote configuration ---

TEST_F(OnlineServices, TheDownloadedConfigurationIsLoadedBeforeItsSuccessStatus) {
    folders.addDataFile(kDefaultCopy, configuration("", 1).dump());
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold. Passed through a
    // float anywhere on its way to Lua it would come out as 16777216.
    nlohmann::json server = configuration("1.7.0", 16777217);
    cloud.service<localcloud::CdnService>().put(QuilmAssetService::REMOTE_CONFIGURATION, packed(server));
    startGame();
    game->app().activate(true);
    // No cached copy exists yet, so the first activation takes the bundled one, with star 1.
    EXPECT_EQ(game->eval("remoteConfigTable.quilm_id_promo_popup_starlimit1"), "1");
    EXPECT_EQ(game->eval("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED')"), "1");

    game->run("native_initializeCloudServices()");
    ASSERT_TRUE(pumpFor("QuilmAssetService.getAssetStatus('remote_configuration_server.zip') == 'SUCCESS'"));
    ASSERT_TRUE(pumpFor("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED') == 2"));
    frames(5);
    // The second configuration event comes just before the success status.
    EXPECT_EQ(game->eval("(function() local loaded, success for i, e in ipairs(events) do"
                         " if e.name == 'EID_CLOUD_ASSET_CONFIGURATION_LOADED' then loaded = i end"
                         " if e.name == 'EID_CLOUD_ASSET_STATUS_CHANGED' and e.details.status == 'SUCCESS'"
                         " and not success then success = i end end return success == loaded + 1 end)()"),
              "true");
    // Further status announcements do not read it again.
    EXPECT_EQ(game->eval("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED')"), "2");
    // Popup and UI settings are flattened to section_key, and each tip level to name_type, as in
    // A_type. Campaigns are keyed by their name, where the later "spring" wins with 25. Lua counts
    // from 1, so tiers[2] is 2. The newest version and the video rewards go to globals of their
    // own.
    const struct {
        const char* expression;
        const char* value;
    } fields[] = {
        {"remoteConfigTable.quilm_id_promo_popup_starlimit1", "16777217"},
        {"remoteConfigTable.quilm_id_promo_popup_starlimit3", "30"},
        {"remoteConfigTable.powerupschool_popup_enabled", "true"},
        {"remoteConfigTable.powerupschool_popup_starlimit", "5"},
        {"remoteConfigTable.powerup_tip_popup_enabled", "false"},
        {"remoteConfigTable.powerup_tip_popup_frequency", "3"},
        {"remoteConfigTable.A_type", "X"},
        {"remoteConfigTable.B_type", "Y"},
        {"remoteConfigTable.UI_unlockcodekeyboard_enabled", "true"},
        {"remoteConfigTable.campaigns.spring.discount", "25"},
        {"remoteConfigTable.campaigns.spring.tiers[2]", "2"},
        {"remoteConfigTable.ageGenderQuery.minimumAge", "13"},
        {"newestGameVersion.major .. '.' .. newestGameVersion.minor .. '.' .. newestGameVersion.change", "1.8.2"},
        {"videoRewardConfiguration.notAvailableIfMorePowerupsThan", "4"},
    };
    for (const auto& f : fields) EXPECT_EQ(game->eval(f.expression), f.value) << f.expression;
    // The cache holds the download byte for byte, still packed.
    EXPECT_EQ(folders.readAppDataFile(kServerCopy), packed(server));
}

TEST_F(OnlineServices, ACachedCopyCountsOnlyUpToItsVersion) {
    folders.addDataFile(kDefaultCopy, configuration("", 1).dump());
    // A copy is used when its limit is not below the game's version, which these rows place above
    // 1.6.9 and at most at 1.7.0. Parts compare as numbers from the left: 1.10.0 passes because 10
    // is more than 7, and 0.9.9 fails on its major part despite the larger minor.
    const struct {
        const char* limit;
        bool used;
    } cases[] = {{"1.6.9", false}, {"1.7.0", true}, {"1.10.0", true}, {"2.0.0", true}, {"0.9.9", false}, {"", false}};
    for (const auto& c : cases) {
        // Has to be in place before the game starts, as the copy is read at the first activation.
        // Star 2 marks it against the default's 1.
        folders.addAppDataFile(kServerCopy, packed(configuration(c.limit, 2)));
        // Started offline, so no download can replace the copy under test.
        startGame(false);
        game->app().activate(true);
        EXPECT_EQ(game->eval("remoteConfigTable.quilm_id_promo_popup_starlimit1"), c.used ? "2" : "1") << c.limit;
        EXPECT_EQ(game->eval("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED')"), "1");
        // Only the first activation reads a copy.
        game->app().activate(false);
        game->app().activate(true);
        EXPECT_EQ(game->eval("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED')"), "1");
        endGame();
    }
}

TEST_F(OnlineServices, ACopyThatDoesNotReadChangesNothing) {
    // Each altered document has its own star, 3 to 6, so a value that slipped through would tell
    // which copy it came from.
    nlohmann::json noRewards = configuration("1.7.0", 3);
    noRewards.erase("video_rewards");
    nlohmann::json unnamedCampaign = configuration("1.7.0", 4);
    // An entry with a discount but no name, which leaves nothing to key the campaign by.
    unnamedCampaign["campaigns"].push_back({{"discount", 1}});
    nlohmann::json wrongType = configuration("1.7.0", 5);
    wrongType["UI"]["unlockcodekeyboard_enabled"] = "yes";
    const std::string bad[] = {
        packed(noRewards), packed(unnamedCampaign), packed(wrongType),
        packed(configuration("1.7.0", 6)).substr(0, 40),  // cut short
        "not an encrypted file at all",
    };
    folders.addDataFile(kDefaultCopy, configuration("", 1).dump());
    for (const std::string& copy : bad) {
        cloud.reset();
        cloud.service<localcloud::CdnService>().put(QuilmAssetService::REMOTE_CONFIGURATION, copy);
        startGame();
        game->app().activate(true);
        game->run("native_initializeCloudServices()");
        // SUCCESS speaks of the download alone: the listing describes these very bytes, so the
        // file arrives as promised even though it cannot be read as a configuration.
        ASSERT_TRUE(pumpFor("QuilmAssetService.getAssetStatus('remote_configuration_server.zip') == 'SUCCESS'"));
        frames(5);
        // The one load is that of the default. Loading is all or nothing: the copy without
        // "video_rewards" has a good star limit of 3, yet the next line still finds 1.
        EXPECT_EQ(game->eval("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED')"), "1");
        EXPECT_EQ(game->eval("remoteConfigTable.quilm_id_promo_popup_starlimit1"), "1");
        EXPECT_EQ(game->eval("videoRewardConfiguration.notAvailableIfMorePowerupsThan"), "4");
        endGame();
        // The bad copy is cached; the next start falls back to the default.
        startGame(false);
        game->app().activate(true);
        EXPECT_EQ(game->eval("remoteConfigTable.quilm_id_promo_popup_starlimit1"), "1");
        endGame();
    }
}

// The file must be what the listing says: its size and its SHA-1.
TEST_F(OnlineServices, ADownloadThatIsNotWhatTheListingSaysIsNeitherKeptNorRead) {
    folders.addDataFile(kDefaultCopy, configuration("", 1).dump());
    const std::string listed = packed(configuration("1.7.0", 7));
    // Same size as the listed file with one bit changed in the last byte, so the size check passes
    // and the hash has to catch it. The other two variants are one byte short and one byte long.
    std::string flipped = listed;
    flipped.back() = static_cast<char>(flipped.back() ^ 0x01);
    for (const std::string& served : {listed.substr(0, listed.size() - 1), flipped, listed + "x"}) {
        // The round before ended with a whole copy in the cache; left there, it would be loaded at
        // the start and show star 7 instead of 1.
        std::filesystem::remove(folders.appData() + "/" + kServerCopy);
        cloud.reset();
        cloud.service<localcloud::CdnService>().put(QuilmAssetService::REMOTE_CONFIGURATION, listed);
        // The listing still describes the whole file, while this single answer sends the altered
        // one with a 200. The retry below then gets the real file.
        cloud.script("GET", "/cdn/*", {localcloud::ScriptedAnswer::code(200, served)});
        startGame();
        game->app().activate(true);
        game->run("native_initializeCloudServices()");
        ASSERT_TRUE(pumpFor("QuilmAssetService.getAssetStatus('remote_configuration_server.zip') == 'FAILURE'"));
        frames(5);
        // Unlike an unreadable copy, which is cached, a file that fails the check leaves nothing
        // behind for the next start.
        EXPECT_FALSE(folders.hasAppDataFile(kServerCopy));
        EXPECT_EQ(game->eval("remoteConfigTable.quilm_id_promo_popup_starlimit1"), "1");
        EXPECT_EQ(game->eval("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED')"), "1");
        // The next activation (as the frame loop announces it) asks again,
        // and this time the file is whole.
        lang::event::call(framework::ACTIVATE, false);
        lang::event::call(framework::ACTIVATE, true);
        ASSERT_TRUE(pumpFor("QuilmAssetService.getAssetStatus('remote_configuration_server.zip') == 'SUCCESS'"));
        frames(5);
        EXPECT_EQ(game->eval("remoteConfigTable.quilm_id_promo_popup_starlimit1"), "7");
        endGame();
    }
}

TEST_F(OnlineServices, WithNeitherCopyNothingIsPublished) {
    startGame();
    // A marker in place of the table: anything published, even an empty table, would overwrite it.
    game->run("remoteConfigTable = 'untouched'");
    game->app().activate(true);
    EXPECT_EQ(game->eval("remoteConfigTable"), "untouched");
    EXPECT_EQ(game->eval("count('EID_CLOUD_ASSET_CONFIGURATION_LOADED')"), "0");
}

}  // namespace
