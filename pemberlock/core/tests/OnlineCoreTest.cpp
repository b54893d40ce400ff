// The game's online core driven from Lua against the local cloud on
// loopback: the services manager and its availability events, the account
// login without screens and the push registration it leads to, the server
// time, the cloud save of the settings, the time-stamp fetch, and the game
// with no cloud at all.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pemberlock/core/tests/OnlineGameTest.h"

#include "cloud/loginui/SRegisterView1.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/Window.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/online/CloudSync.h"
#include "pemberlock/online/WalletService.h"

namespace {

using OnlineCore = OnlineGameTest;

// Both passes run the same steps, once with a cloud and once without, so the table below holds the
// whole difference in events. The wallet reports false even in the online row.
TEST_F(OnlineCore, InitialisationReportsEachServiceInNameOrder) {
    struct Case {
        bool online;
        const char* expected;
    };
    const Case cases[] = {
        {true, "ads:true,assets:true,channel:true,collector:true,identityLevel2:true,push:true,wallet:false"},
        {false, "ads:false,assets:false,channel:false,collector:false,identityLevel2:false,push:false,wallet:false"},
    };
    // The game is started and ended inside the loop, so the recorded events and the fetch count
    // begin afresh for the second row.
    for (const Case& c : cases) {
        startGame(c.online);
        EXPECT_EQ(game->eval("getServerUrl()"), c.online ? cloud.address() : "");
        game->run("native_initializeCloudServices()");
        EXPECT_EQ(game->eval("availability()"), c.expected);
        // A second call starts nothing again and repeats the events.
        game->run("native_initializeCloudServices()");
        // The recorded events pile up rather than being replaced, so after two calls the expected
        // text is the same list twice, joined by a comma.
        EXPECT_EQ(game->eval("availability()"), std::string(c.expected) + "," + c.expected);
        // The initialisation itself starts the time fetch. Two calls have been made by now, and a
        // count of 1 shows that the second did not fetch again.
        EXPECT_EQ(serverTime().getFetchCount(), c.online ? 1 : 0);
        // Without a cloud these globals stay unset, so scripts see nil and not false.
        EXPECT_EQ(game->eval("g_quilm_account_available"), c.online ? "true" : "nil");
        EXPECT_EQ(game->eval("g_cloudsync_available"), c.online ? "true" : "nil");
        endGame();
    }
}

// The manager keeps one service per type. Registering another throws, and the one already there
// must stay in place.
TEST_F(OnlineCore, ASecondServiceOfOneTypeIsRefused) {
    startGame();
    lang::Ptr<QuilmCloudManager> manager = game->lua().getCloudManager();
    // The manager hands out a weak reference. Locking it keeps the first service alive, so the
    // comparison at the end is between two live objects.
    const std::shared_ptr<WalletService> first = manager->getService<WalletService>().lock();
    ASSERT_TRUE(first);
    try {
        // The new service is a different object of the same type, so the refusal has to come from
        // the type and not from the identity of the object.
        manager->registerService(std::make_shared<WalletService>(manager.get(), &game->lua()));
        FAIL() << "a second wallet service was registered";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Service with type wallet already registered.");
    }
    // A refusal that came after the new service had been stored would pass the check on the
    // message but fail here.
    EXPECT_EQ(manager->getService<WalletService>().lock(), first);
}

// A synchronisation asked for too early is neither refused nor sent. Its callback is held until
// the scripts initialise the cloud and is then answered without being asked again.
TEST_F(OnlineCore, NetworkWorkWaitsForTheScriptsToInitialiseTheCloud) {
    startGame();
    game->run("answered = nil ServerTime.synchronizeServerTime(function(ok) answered = ok end)");
    // Thirty frames give a request sent too early the time to reach the cloud's journal.
    frames(30);
    for (const auto& r : cloud.journal()) ADD_FAILURE() << "before the cloud was initialised: " << r.method << " " << r.path;
    // The callback would set true or false, so nil means that it has not been called at all, not
    // even with a failure.
    EXPECT_EQ(game->eval("answered"), "nil");
    // The status is STATUS_ERROR before a first fetch as well as after a failed one, so it cannot
    // tell waiting from failure.
    EXPECT_EQ(game->eval("ServerTime.getStatus()"), "STATUS_ERROR");
    game->run("native_initializeCloudServices()");
    ASSERT_TRUE(pumpFor("answered ~= nil"));
    EXPECT_EQ(game->eval("answered"), "true");
    EXPECT_EQ(game->eval("ServerTime.getStatus()"), "STATUS_OK");
}

// The first view of type T in the tree, null when none.

// The login with screens opens the account's login interface over the game,
// on the sign-in view or on the registration; a close of the screens is a
// cancelled login, and the guest stays signed in.
TEST_F(OnlineCore, TheLoginWithScreensOpensTheSignInOrTheRegistrationAndAClosingCancels) {
    startGame();
    game->run("native_initializeCloudServices() QuilmAccount.native_login(false, false)");
    // The guest must be signed in before the screens open, because the last check of each pass is
    // that a cancelled login leaves a profile in place.
    ASSERT_TRUE(pumpFor("count('EID_QUILM_ID_LOGIN_SUCCESS') == 1"));
    GameApp& app = game->app();
    qcs::ui::Window& window = *app.getKeyWindow();
    struct Case {
        bool signIn;
        bool registration;
    };
    // The second argument of native_login picks the screen: true for the sign-in, false for the
    // registration.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.signIn ? "sign-in" : "registration");
        // Failure events add up over the two passes, so each waits for one more than it found: the
        // first for 1, the second for 2.
        const std::string before = game->eval("count('EID_QUILM_ID_LOGIN_FAILURE')");
        game->run(std::string("QuilmAccount.native_login(true, ") + (c.signIn ? "true" : "false") + ")");
        // The screens need a few frames to come up before the view tree is searched.
        frames(3);
        EXPECT_EQ(game->eval("QuilmAccount.native_isLoginInProgress()"), "true");
        qcs::SSignInView* signIn = findView<qcs::SSignInView>(window);
        qcs::SRegisterView1* registration = findView<qcs::SRegisterView1>(window);
        // A view may be in the tree yet hidden, which counts as not shown. These checks are fatal
        // because the taps below go through the pointers.
        ASSERT_EQ(signIn != nullptr && !signIn->isHidden(), c.signIn);
        ASSERT_EQ(registration != nullptr && !registration->isHidden(), c.registration);
        if (signIn) {
            tapView(app, *signIn->closeButton);
        } else {
            tapView(app, *registration->backButton);
        }
        ASSERT_TRUE(pumpFor("count('EID_QUILM_ID_LOGIN_FAILURE') == " + std::to_string(std::stoi(before) + 1)));
        // The newest event is the last in the list. The one at index 1 would still be that of the
        // first pass in the second.
        EXPECT_EQ(game->eval("named('EID_QUILM_ID_LOGIN_FAILURE')[#named('EID_QUILM_ID_LOGIN_FAILURE')].details.error"),
                  "ERROR_USER_CANCELLED_LOGIN");
        EXPECT_EQ(game->eval("QuilmAccount.native_isLoginInProgress()"), "false");
        EXPECT_EQ(game->eval("QuilmAccount.native_getProfileID() ~= ''"), "true");
    }
}

// The login asks for a registration under the account; the device token
// that comes with the initialisation asks for the same one, still waiting,
// and adds nothing.
TEST_F(OnlineCore, AGuestLoginWithoutScreensRegistersPushOnce) {
    startGame();
    game->run("QuilmAccount.native_login(false, false)");
    // Asked before a frame has run: the login counts as in progress from the call on, not from its
    // first request.
    EXPECT_EQ(game->eval("QuilmAccount.native_isLoginInProgress()"), "true");
    ASSERT_TRUE(pumpFor("count('EID_QUILM_ID_LOGIN_SUCCESS') == 1"));
    // The initialisation comes after the login has succeeded, so that the device token arrives
    // when the login has already asked for its registration.
    game->run("native_initializeCloudServices()");
    EXPECT_EQ(game->eval("QuilmAccount.native_isLoginInProgress()"), "false");
    EXPECT_EQ(game->eval("named('EID_QUILM_ID_LOGIN_SUCCESS')[1].details.isGuest"), "true");
    EXPECT_EQ(game->eval("named('EID_QUILM_ID_LOGIN_SUCCESS')[1].details.profile.online"), "true");
    EXPECT_EQ(game->eval("named('EID_QUILM_ID_LOGIN_SUCCESS')[1].details.profile.isGuest"), "true");
    // A guest login ends in a success event with an online profile, yet isLoggedIn stays false for
    // a guest. Scripts cannot use it to tell whether the login worked.
    EXPECT_EQ(game->eval("QuilmAccount.native_isLoggedIn()"), "false");
    std::shared_ptr<RemoteNotificationsService> push =
        game->lua().getCloudManager()->getService<RemoteNotificationsService>().lock();
    // All three conditions are needed. The journal shows that a request arrived, while the empty
    // queue and the zero in flight show that nothing is left to send or to be answered.
    ASSERT_TRUE(pump([&] {
        return !cloud.journal("/push/1.0/register").empty() && push->pendingRequests() == 0 &&
               RemoteNotificationsService::registrationsInFlight() == 0;
    }));
    // A second registration would come late if at all, so the count is taken after some further
    // frames.
    frames(30);
    const auto registers = cloud.journal("/push/1.0/register");
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers[0].status, 200);
    EXPECT_FALSE(registers[0].formParam("messageToken").empty());
    EXPECT_TRUE(cloud.journal("/push/1.0/unregister").empty());
}

// Push requests form a queue: one that fails stays at the front and is sent again before those
// behind it. The order of arrival at the cloud is what proves it.
TEST_F(OnlineCore, PushRequestsGoOutOneAtATimeInOrderAndAFailureIsRetried) {
    // The setting has to be there before the game starts, because the request made for the first
    // token follows it.
    folders.addStartScripts(std::string(kHelpers) + "settings = { remoteNotificationsEnabled = false }\n");
    startGame();
    // One answer is scripted, so the first unregistration gets 503 and the later requests get the
    // cloud's ordinary answer.
    cloud.script("POST", "/push/1.0/unregister", {localcloud::ScriptedAnswer::code(503)});
    game->run("native_initializeCloudServices()");
    std::shared_ptr<RemoteNotificationsService> push =
        game->lua().getCloudManager()->getService<RemoteNotificationsService>().lock();
    // The first token asks for what the settings say: unregister.
    ASSERT_TRUE(pump([&] { return !cloud.journal("/push/1.0/unregister").empty(); }));
    // On and then off again ends where it began, but both requests must still go out: they are
    // neither merged nor cancelled against each other.
    game->run("setNotificationsEnabled(true) setNotificationsEnabled(false)");
    // The failed unregistration goes out again (after its pause) before the
    // two asked for later.
    ASSERT_TRUE(pump([&] {
        // Four entries are the failed unregistration, its repeat and the two requests made by the
        // script above.
        return cloud.journal("/push/").size() == 4 && push->pendingRequests() == 0 &&
               RemoteNotificationsService::registrationsInFlight() == 0;
    }));
    std::string order;
    for (const auto& r : cloud.journal("/push/")) order += r.path + ":" + std::to_string(r.status) + " ";
    EXPECT_EQ(order,
              "/push/1.0/unregister:503 /push/1.0/unregister:200 /push/1.0/register:200 /push/1.0/unregister:200 ");
}

// The initialisation starts a fetch, and the three synchronisations asked for right after it join
// that one. Whatever the outcome, each callback is answered once and in the order of asking.
TEST_F(OnlineCore, ThreeSynchronisationsShareOneFetch) {
    struct Case {
        const char* what;
        std::vector<localcloud::ScriptedAnswer> answers;
        const char* results;
        const char* status;
    };
    // An empty list of answers leaves the cloud to answer by itself. The other rows fail in
    // different ways: an error status, a good status with no time in the body, and a broken
    // connection.
    const Case cases[] = {
        {"answered", {}, "1true,2true,3true", "STATUS_OK"},
        {"503", {localcloud::ScriptedAnswer::code(503)}, "1false,2false,3false", "STATUS_ERROR"},
        {"no time in the answer", {localcloud::ScriptedAnswer::code(200, "{}")}, "1false,2false,3false", "STATUS_ERROR"},
        {"cut", {localcloud::ScriptedAnswer::cutConnection()}, "1false,2false,3false", "STATUS_ERROR"},
    };
    for (const Case& c : cases) {
        startGame();
        // The cloud outlives the game of each pass, so its journal and its scripted answers have
        // to be cleared or they would carry over into the next row.
        cloud.clearJournal();
        cloud.clearScripts();
        if (!c.answers.empty()) cloud.script("GET", "/identity/2.0/time", c.answers);
        // Each callback appends its number and its result, so the joined text, such as
        // 1true,2true,3true, checks the order of the calls along with their outcome.
        game->run(
            "results = {} native_initializeCloudServices()\n"
            "for i = 1, 3 do ServerTime.synchronizeServerTime(function(ok) results[#results + 1] = i .. tostring(ok) end) end");
        // No frame has run yet, so the answer cannot have been taken in: the status is still the
        // error and the time table is empty.
        EXPECT_EQ(game->eval("ServerTime.getStatus()"), "STATUS_ERROR") << c.what;
        EXPECT_EQ(game->eval("next(ServerTime.getServerTimeInUTC())"), "nil") << c.what;
        ASSERT_TRUE(pumpFor("#results == 3")) << c.what;
        // The extra frames would bring to light a callback called twice or a failed fetch tried
        // again.
        frames(10);
        EXPECT_EQ(game->eval("table.concat(results, ',')"), c.results) << c.what;
        EXPECT_EQ(game->eval("ServerTime.getStatus()"), c.status) << c.what;
        EXPECT_EQ(serverTime().getFetchCount(), 1) << c.what;
        EXPECT_EQ(cloud.journal("/identity/2.0/time").size(), 1u) << c.what;
        endGame();
    }
}

// Once fetched, the server time runs on independently of the device clock. The cloud is set far
// from the machine's time, so an answer taken from the machine by mistake would be years off.
TEST_F(OnlineCore, TheAnswersAreTheServersAndIgnoreTheDeviceClock) {
    // The clock function reads this variable by reference, so changing it later in the test moves
    // the device clock under the running game.
    int64_t device = 1700000000;
    ServerTime::setDeviceClock([&device] { return device; });
    // The cloud's clock runs ten years ahead of the machine's.
    cloud.advanceClock(std::chrono::hours(24 * 3653));
    startGame();
    game->run("done = nil native_initializeCloudServices() ServerTime.synchronizeServerTime(function(ok) done = ok end)");
    ASSERT_TRUE(pumpFor("done ~= nil"));
    ASSERT_EQ(game->eval("done"), "true");
    const int64_t before = serverTime().serverTimeNow();
    // The cloud's clock is in milliseconds and the game's in seconds, hence the division. Five
    // seconds allow for the time the test itself takes.
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(cloud.now() / 1000), 5.0);
    // The text stops at the hour, so the seconds that pass between two readings seldom change it.
    const std::string utc = "local t = ServerTime.getServerTimeInUTC() return t.year .. '-' .. t.month .. '-' .. t.day .. ' ' .. t.hour";
    game->run("function utc() " + utc + " end");
    const std::string first = game->eval("utc()");
    // The player moves the device clock an hour on: nothing the game answers moves.
    device += 3600;
    // The device clock has jumped by 3600 seconds, far beyond the tolerance of 5, so a server time
    // that followed it would fail here.
    EXPECT_NEAR(static_cast<double>(serverTime().serverTimeNow()), static_cast<double>(before), 5.0);
    const std::string second = game->eval("utc()");
    if (first != second) {
        // Only the real passing of an hour boundary may change it, never by an hour.
        EXPECT_NEAR(static_cast<double>(serverTime().serverTimeNow()), static_cast<double>(before), 5.0);
    }
    // The expected year comes from the cloud's own clock, broken down in UTC. tm_year counts from
    // 1900, hence the addition.
    const std::time_t t = static_cast<std::time_t>(cloud.now() / 1000);
    std::tm fields{};
    gmtime_r(&t, &fields);
    EXPECT_EQ(game->eval("ServerTime.getServerTimeInUTC().year"), std::to_string(fields.tm_year + 1900));
}

TEST_F(OnlineCore, SettingsSavedAndLoadedBackAreEqual) {
    // The values are chosen to be hard to write as text and read back: a large whole number, a
    // fraction, a key that is no Lua identifier, a false, and a list holding a table with a line
    // break in a string.
    folders.addStartScripts(std::string(kHelpers) +
                            "settings = { coins = 1234567, ratio = 0.1, ['my-key'] = 'kept', sound = false,\n"
                            "             levels = { 3, 2, 1, { stars = 3, name = 'a\\nb' } } }\n");
    startGame();
    game->run("native_initializeCloudServices()");
    // The save takes the name of a global table, not the table itself. The returned true says that
    // the save has started; its outcome comes later as an event.
    EXPECT_EQ(game->eval("QuilmAccount.native_saveCloudSettings('settings')"), "true");
    EXPECT_EQ(game->eval("QuilmAccount.native_isCloudSyncInProgress()"), "true");
    ASSERT_TRUE(pumpFor("count('EID_SYNC_SAVE_SUCCESS') == 1"));
    EXPECT_EQ(game->eval("named('EID_SYNC_SAVE_SUCCESS')[1].details"), "nil");
    EXPECT_EQ(game->eval("QuilmAccount.native_isCloudSyncInProgress()"), "false");
    // The stored value is under the client's own key.
    const auto saves = cloud.journal("/storage/1.0/state");
    // Fatal, because the last entry is read next and an empty journal has none.
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves.back().formParam("key"), "[my]/[client]/PemberlockClassicLightState");

    EXPECT_EQ(game->eval("QuilmAccount.native_loadCloudSettings()"), "true");
    ASSERT_TRUE(pumpFor("count('EID_SYNC_LOAD_SUCCESS') == 1"));
    game->run("loaded = named('EID_SYNC_LOAD_SUCCESS')[1].details.loadedSettings");
    EXPECT_EQ(game->eval("same(loaded, settings)"), "true");
    // Compared inside Lua, so the way a number is printed plays no part in the result.
    EXPECT_EQ(game->eval("loaded.coins == 1234567"), "true");
    EXPECT_EQ(game->eval("loaded['my-key']"), "kept");
    EXPECT_EQ(game->eval("loaded.levels[4].name == 'a\\nb'"), "true");
}

// With nothing stored, a load gives two events: the failure with its error code first, and then
// the first-time event. A script that listens to both must expect them in that order.
TEST_F(OnlineCore, LoadBeforeAnySaveIsTheFirstTime) {
    startGame();
    game->run("native_initializeCloudServices() QuilmAccount.native_loadCloudSettings()");
    ASSERT_TRUE(pumpFor("count('EID_SYNC_FIRST_TIME') == 1"));
    // Events of the other services are filtered out, since they may fall in between and have no
    // fixed place.
    game->run("names = {} for _, e in ipairs(events) do if e.name:find('EID_SYNC_') then names[#names + 1] = e.name end end");
    EXPECT_EQ(game->eval("table.concat(names, ',')"), "EID_SYNC_LOAD_FAILURE,EID_SYNC_FIRST_TIME");
    EXPECT_EQ(game->eval("named('EID_SYNC_LOAD_FAILURE')[1].details.errorCode"), "2");
    EXPECT_EQ(game->eval("named('EID_SYNC_FIRST_TIME')[1].details"), "nil");
}

TEST_F(OnlineCore, BadCloudCopiesGiveWhatOfThemReadsAndAreKeptAside) {
    folders.addStartScripts(std::string(kHelpers) + "settings = { coins = 1 }\n");
    startGame();
    // This save also serves the second half of the test: it puts coins = 1 in the cloud, which the
    // readable conflict brings back.
    game->run("native_initializeCloudServices() QuilmAccount.native_saveCloudSettings('settings')");
    ASSERT_TRUE(pumpFor("count('EID_SYNC_SAVE_SUCCESS') == 1"));
    const std::string kept = folders.appData() + "/" + CloudSync::settingsKey() + ".corrupt";

    // A stored text that is not all settings text (here code, a value of a
    // kind the reader does not know, a table cut short) is never run: what
    // of it reads is loaded, marked damaged, and the text is kept aside as
    // it came, so that the merge the scripts save over it loses nothing.
    struct Case {
        const char* what;
        const char* value;     // the stored text, as JSON string content
        const char* expected;  // the loaded table, as Lua
    };
    // A bad entry costs only itself when its table is closed: y = f() is dropped while x and z
    // stay. A table cut short is dropped whole, so v goes together with its readable x = 1.
    const Case cases[] = {
        {"code", "coins = os.exit(1)", "{}"},
        {"an unknown kind beside good entries", "a = 1\\nb = nil\\nc = { x = 2, y = f(), z = 3 }\\nd = 4",
         "{ a = 1, c = { x = 2, z = 3 }, d = 4 }"},
        {"cut short", "a = 1\\nv = { x = 1, y = ", "{ a = 1 }"},
    };
    // Success events add up over the cases, so this counter is both the number to wait for and the
    // index of the newest event.
    int loads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file kept from the case before would satisfy the check for existence, so it is
        // removed first.
        std::filesystem::remove(kept);
        cloud.clearScripts();
        cloud.script("GET", "/storage/1.0/state",
                     {localcloud::ScriptedAnswer::code(
                         200, std::string(R"J([{"hash":"h","value":")J") + c.value + R"J(","encoding":"SDKv1"}])J")});
        game->run("QuilmAccount.native_loadCloudSettings()");
        ++loads;
        ASSERT_TRUE(pumpFor("count('EID_SYNC_LOAD_SUCCESS') == " + std::to_string(loads)));
        game->run("loaded = named('EID_SYNC_LOAD_SUCCESS')[" + std::to_string(loads) + "].details");
        EXPECT_EQ(game->eval("loaded.damaged"), "true");
        EXPECT_EQ(game->eval("same(loaded.loadedSettings, " + std::string(c.expected) + ")"), "true");
        // A damaged copy is reported as a successful load with a mark on it, not as a failure.
        EXPECT_EQ(game->eval("count('EID_SYNC_LOAD_FAILURE')"), "0");
        EXPECT_EQ(game->eval("QuilmAccount.native_isCloudSyncInProgress()"), "false");
        ASSERT_TRUE(std::filesystem::exists(kept));
        std::string text = c.value;
        // The case holds the text as JSON writes it, with a line break as a backslash and an n.
        // The kept file holds the decoded text, so each such pair becomes one line break before
        // the two are compared.
        for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        // Opened as binary so that the bytes are compared as they were written.
        std::ifstream in(kept, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }

    // A save refused as a conflict brings the cloud's copy back, and a
    // damaged one as on loading.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "readable");
        cloud.clearScripts();
        // In the readable pass no answer to the GET is scripted, so the cloud returns the copy
        // saved at the start of the test.
        if (damaged)
            cloud.script("GET", "/storage/1.0/state",
                         {localcloud::ScriptedAnswer::code(
                             200, R"J([{"hash":"h","value":"coins = 1\nbad = nil","encoding":"SDKv1"}])J")});
        cloud.script("POST", "/storage/1.0/state", {localcloud::ScriptedAnswer::code(409, R"({"error":"conflict"})")});
        const int before = std::stoi(game->eval("count('EID_SYNC_SAVE_FAILURE')"));
        // The local value becomes 2 while the cloud's copy says 1, so the check on remoteSettings
        // below cannot pass by handing back the local table.
        game->run("settings.coins = 2 QuilmAccount.native_saveCloudSettings('settings')");
        ASSERT_TRUE(pumpFor("count('EID_SYNC_SAVE_FAILURE') == " + std::to_string(before + 1)));
        game->run("failure = named('EID_SYNC_SAVE_FAILURE')[" + std::to_string(before + 1) + "].details");
        EXPECT_EQ(game->eval("failure.errorCode"), "3");
        EXPECT_EQ(game->eval("failure.error"), "ERROR_CONFLICT");
        EXPECT_EQ(game->eval("failure.remoteSettings.coins"), "1");
        // The mark is left out for a readable copy, so scripts see nil and not false.
        EXPECT_EQ(game->eval("failure.damaged"), damaged ? "true" : "nil");
    }
}

// Save and load may run together, and the progress flag covers both: the end of one must not clear
// it while the other is still running.
TEST_F(OnlineCore, OverlappingSaveAndLoadStayInProgressUntilBothEnd) {
    folders.addStartScripts(std::string(kHelpers) + "settings = { coins = 1 }\n");
    startGame();
    // The load's answer is held back for 1.5 seconds, which leaves a stretch of time in which the
    // save has ended and the load has not.
    cloud.script("GET", "/storage/1.0/state", {localcloud::ScriptedAnswer::slow(std::chrono::milliseconds(1500))});
    game->run("native_initializeCloudServices() QuilmAccount.native_saveCloudSettings('settings') "
              "QuilmAccount.native_loadCloudSettings()");
    // A failed load counts as an end too, since the load may reach the cloud before the save has
    // stored anything. A failed save is not counted, so it would let the wait run out.
    ASSERT_TRUE(pumpFor("count('EID_SYNC_SAVE_SUCCESS') + count('EID_SYNC_LOAD_SUCCESS') + "
                        "count('EID_SYNC_LOAD_FAILURE') >= 1"));
    EXPECT_EQ(game->eval("QuilmAccount.native_isCloudSyncInProgress()"), "true");
    ASSERT_TRUE(pumpFor("count('EID_SYNC_SAVE_SUCCESS') + count('EID_SYNC_LOAD_SUCCESS') + "
                        "count('EID_SYNC_LOAD_FAILURE') == 2"));
    EXPECT_EQ(game->eval("QuilmAccount.native_isCloudSyncInProgress()"), "false");
}

// The table is looked up during the call, so a wrong name raises an error at once instead of
// giving a failure event later.
TEST_F(OnlineCore, SavingWhatIsNotATableFailsAtTheCall) {
    folders.addStartScripts(std::string(kHelpers) + "aNumber = 5\n");
    startGame();
    game->run("native_initializeCloudServices()");
    // One name holds a number and the other is not defined; both must give the same error, with
    // the name in it.
    for (const char* name : {"aNumber", "missing"}) {
        try {
            game->run(std::string("QuilmAccount.native_saveCloudSettings('") + name + "')");
            ADD_FAILURE() << name << " was saved";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("Tried to get a Lua table from index '") + name + "'"),
                      std::string::npos)
                << e.what();
        }
    }
    // Nothing may have been sent, and the refused calls must not have left the progress flag set,
    // or scripts would wait for a sync that never ends.
    frames(10);
    EXPECT_TRUE(cloud.journal("/storage/").empty());
    EXPECT_EQ(game->eval("QuilmAccount.native_isCloudSyncInProgress()"), "false");
}

TEST_F(OnlineCore, WithoutACloudEveryServiceSaysSoAndTheGamePlays) {
    startGame(false);
    game->run("native_initializeCloudServices() QuilmAccount.native_login(false, false)\n"
              "synced = nil ServerTime.synchronizeServerTime(function(ok) synced = ok end)");
    // Load and save refuse at once through their return value, whereas the login and the time
    // synchronisation accept the call and report their failure later.
    EXPECT_EQ(game->eval("QuilmAccount.native_loadCloudSettings()"), "false");
    EXPECT_EQ(game->eval("QuilmAccount.native_saveCloudSettings('settings')"), "false");
    // Both have to be answered. A login or a callback left hanging would stall scripts that wait
    // for it.
    ASSERT_TRUE(pumpFor("count('EID_QUILM_ID_LOGIN_FAILURE') == 1 and synced ~= nil"));
    EXPECT_EQ(game->eval("named('EID_QUILM_ID_LOGIN_FAILURE')[1].details.error"), "ERROR_OTHER");
    EXPECT_EQ(game->eval("synced"), "false");
    EXPECT_EQ(game->eval("QuilmAccount.native_isLoggedIn()"), "false");
    // No guest is made up without a cloud, so the profile ID is empty.
    EXPECT_EQ(game->eval("QuilmAccount.native_getProfileID()"), "");
    EXPECT_EQ(game->eval("QuilmAccount.native_getServiceName()"), "identityLevel2");
    EXPECT_EQ(game->eval("QuilmAccount.shouldCloudOverwriteLocalSave()"), "false");
    game->run("setNotificationsEnabled(true)");
    frames(10);
    // The journal covers the whole run, including the push request just above: not one request may
    // have reached the cloud.
    EXPECT_TRUE(cloud.journal().empty());
}

// This fetch does not wait for native_initializeCloudServices, which is not called here. It holds
// one result, which the script polls for and then takes.
TEST_F(OnlineCore, TheTimeStampFetchFromLua) {
    startGame();
    const std::string url = cloud.address() + "/timestamp/1.0/today?v=1";
    EXPECT_EQ(game->eval("native.GetTimeStamp.hasResult()"), "false");
    // On failure the name of the error is the second value returned, which select(2, ...) picks
    // out. Asking before a fetch counts as such a failure.
    EXPECT_EQ(game->eval("select(2, native.GetTimeStamp.getTimeStamp())"), "NotYetStartedException");
    game->run("native.GetTimeStamp.fetchTimeStamp('" + url + "', 'u1')");
    ASSERT_TRUE(pumpFor("native.GetTimeStamp.hasResult()"));
    game->run("stamp = native.GetTimeStamp.getTimeStamp()");
    EXPECT_EQ(game->eval("stamp.secondsToNext > 0 and stamp.year >= 2024"), "true");
    // The delivered fetch is gone.
    EXPECT_EQ(game->eval("native.GetTimeStamp.hasResult()"), "false");
    // The answer is scripted for the bare path, although the address fetched carries a query.
    cloud.script("GET", "/timestamp/1.0/today", {localcloud::ScriptedAnswer::code(404)});
    game->run("native.GetTimeStamp.fetchTimeStamp('" + url + "', '')");
    // A failed fetch counts as a result too, so a script polling hasResult does not wait for ever
    // on an error.
    ASSERT_TRUE(pumpFor("native.GetTimeStamp.hasResult()"));
    EXPECT_EQ(game->eval("select(2, native.GetTimeStamp.getTimeStamp())"), "BadReturnException");
    // Reading the error uses up the failed fetch just as reading a time stamp uses up a good one.
    EXPECT_EQ(game->eval("native.GetTimeStamp.hasResult()"), "false");
}

}  // namespace
