// The game's ads service driven from Lua against the local cloud's ads
// service: an ad the game draws becomes a sprite pivoted at its centre, bytes
// that are no image are refused, the session starts again after a long
// pause on a clock of the test's, and the customer parameters follow the
// scripts and the account.
#include <nlohmann/json.hpp>

#include "cloud/ads/Renderer.h"
#include "engine/game/Resources.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "pemberlock/core/tests/OnlineGameTest.h"
#include "pemberlock/online/QuilmAdsService.h"
#include "testing/cloud/AdsService.h"
#include "testing/cloud/CdnService.h"

namespace {

// An opaque image of width by height, encoded by the engine's own writer.
std::string image(int width, int height, bool jpeg = false) {
    // The sizes are widened before they are multiplied, so the product is not computed in int. The
    // top byte, FF, is the alpha.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF3366CCu);
    io::ByteArrayOutputStream out;
    if (jpeg)
        img::ImageWriter::writeJPEG(out, pixels.data(), width, height, img::SurfaceFormat::A8R8G8B8, 90);
    else
        img::ImageWriter::writePNG(out, pixels.data(), width, height, img::SurfaceFormat::A8R8G8B8);
    // Built from a range and not from a C string, because encoded images contain zero bytes.
    return std::string(out.getBuffer()->begin(), out.getBuffer()->end());
}

// The callbacks the scripts may define, each noting its call.
const char* const kAdCallbacks =
    "adCalls = {}\n"
    "local function note(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end"
    " adCalls[#adCalls + 1] = table.concat(t, ' ') end\n"
    "function adsCallbacks()\n"
    "  QuilmAds.serviceAvailable = function() note('serviceAvailable') end\n"
    "  QuilmAds.adStateChanged = function(p, s) note('adStateChanged', p, s) end\n"
    "  QuilmAds.onRenderableAdReady = function(p) note('onRenderableAdReady', p) end\n"
    "  QuilmAds.onShow = function(p) note('onShow', p) end\n"
    "  QuilmAds.onHide = function(p) note('onHide', p) end\n"
    "  QuilmAds.onRewardResultConfirmed = function(p, r) note('onRewardResultConfirmed', p, r) end\n"
    "end\n"
    "function adNoted(text) for _, c in ipairs(adCalls) do if c == text then return true end end return false end\n";

// Adds the noting callbacks to the start scripts but leaves startGame to each test, since some
// must first put up a banner, set the clock or choose to be offline. Tests reach the service
// either through Lua or directly by ads(), and read the outcome from adCalls, the sprites and the
// cloud's journal.
class OnlineAds : public OnlineGameTest {
protected:
    void SetUp() override {
        OnlineGameTest::SetUp();
        folders.addStartScripts(std::string(kHelpers) + kAdCallbacks);
    }
    void TearDown() override {
        // The clock belongs to the class and not to one game, and the session test's clock refers
        // to a local variable. Dropping it here keeps it out of the tests that follow.
        QuilmAdsService::setClock(nullptr);
        OnlineGameTest::TearDown();
    }
    // The locked pointer lasts just for this statement, so the reference is good as long as the
    // cloud manager keeps the service. A game must have been started.
    QuilmAdsService& ads() { return *game->lua().getCloudManager()->getService<QuilmAdsService>().lock(); }
    // A banner the game draws, its content an image file of the cloud.
    void putBanner(const std::string& placement, const std::string& file, const std::string& bytes) {
        // The picture goes to the CDN and the placement carries its URL, so loading such an ad
        // takes two requests: one for the ad and one for its picture.
        cloud.service<localcloud::CdnService>().put(file, bytes);
        cloud.service<localcloud::AdsService>().setPlacement(
            placement, {{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}, {"adId", "A-" + placement},
                        {"content", localcloud::CdnService::url(file, cloud.address())}});
    }
    // The sheet and its one sprite of interest share a name. The result is null when either is
    // absent, which is how the tests recognise a refused ad.
    const game::Sprite* sprite(const std::string& name) {
        game::SpriteSheet* sheet = game->lua().getResources()->findSpriteSheet(name);
        return sheet ? sheet->findSprite(name) : nullptr;
    }
};

TEST_F(OnlineAds, AnAdImageBecomesASpritePivotedAtItsCentre) {
    putBanner("Menu", "ads/menu.png", image(64, 33));
    startGame();
    game->run("adsCallbacks()");
    EXPECT_EQ(game->eval("QuilmAds.isAdManagerReady()"), "false");
    EXPECT_EQ(game->eval("QuilmAds.show('Menu')"), "false");
    game->run("QuilmAds.addPlacementNative('Menu')");  // before the manager: nothing
    game->run("native_initializeCloudServices()");
    EXPECT_EQ(game->eval("QuilmAds.isAdManagerReady()"), "true");
    EXPECT_EQ(game->eval("adCalls[1]"), "serviceAvailable");
    // An empty journal shows that the placement added before the manager existed was dropped, not
    // kept and requested later.
    EXPECT_TRUE(cloud.journal("/ads/1.0/ad").empty());

    game->run("QuilmAds.addPlacementNative('Menu')");
    ASSERT_TRUE(pumpFor("adNoted('onRenderableAdReady Menu')"));
    const game::Sprite* ad = sprite("AD_Menu");
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->getWidth(), 64);
    EXPECT_EQ(ad->getHeight(), 33);
    // Half of 64. The odd height below is halved as an integer: 33 / 2 gives 16.
    EXPECT_EQ(ad->getPivotX(), 32);
    EXPECT_EQ(ad->getPivotY(), 16);
    // Waited for separately, so the test does not depend on the picture and the ready state
    // arriving in the same frame.
    ASSERT_TRUE(pumpFor("adNoted('adStateChanged Menu ready')"));
    EXPECT_EQ(game->eval("QuilmAds.show('Menu')"), "true");
    // No frame runs between show and this check, so the callbacks must have been called before
    // show returned.
    EXPECT_TRUE(game->eval("adNoted('onShow Menu')") == "true");
    EXPECT_EQ(game->eval("adNoted('adStateChanged Menu shown')"), "true");
    game->run("QuilmAds.hide('Menu')");
    EXPECT_EQ(game->eval("adNoted('onHide Menu')"), "true");
}

TEST_F(OnlineAds, RenderablesThatAreNoImageTheGameDrawsAreRefused) {
    startGame();
    game->run("adsCallbacks() native_initializeCloudServices()");
    std::string truncated = image(20, 10);
    // Half of the file keeps a valid beginning but lacks the rest, so a check of the signature
    // alone would let it through.
    truncated.resize(truncated.size() / 2);
    // The two sizes are four-byte numbers with the high byte first, so each becomes 00 00 FF FF,
    // which is 65535. The file itself stays tiny, so its length gives no hint of the claimed size.
    std::string huge = image(2, 2);
    // The header's width and height (bytes 16 to 23) claim 65535 by 65535.
    for (size_t i = 16; i < 24; ++i) huge[i] = (i % 4 < 2) ? '\0' : '\xFF';
    // Both the declared type and the bytes count: "Octets" holds a good PNG under a type that is
    // not taken, while "Empty" has an accepted type and nothing to decode.
    const struct {
        const char* placement;
        const char* type;
        std::string bytes;
        bool taken;
        int width, height;
    } cases[] = {
        {"Png", "image/png", image(10, 7), true, 10, 7},
        {"Jpeg", "image/jpeg", image(9, 4, true), true, 9, 4},
        {"Jpg", "image/jpg", image(3, 3, true), true, 3, 3},
        {"Json", "application/json", "{}", false, 0, 0},
        {"Octets", "application/octet-stream", image(4, 4), false, 0, 0},
        {"Garbage", "image/png", "\x89PNG\r\n\x1a\n but nothing after", false, 0, 0},
        {"Cut", "image/png", truncated, false, 0, 0},
        {"Huge", "image/png", huge, false, 0, 0},
        {"Empty", "image/jpg", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        qcs::ads::Renderable renderable;
        renderable.contentType = c.type;
        renderable.content = c.bytes;
        // The service is called directly, without the cloud, because its return value is part of
        // what is tested.
        EXPECT_EQ(ads().onRenderableReady(c.placement, renderable), c.taken) << c.placement;
        const game::Sprite* ad = sprite(std::string("AD_") + c.placement);
        // A refusal must leave no trace: no sprite under the placement's name and no call to the
        // script.
        EXPECT_EQ(ad != nullptr, c.taken) << c.placement;
        EXPECT_EQ(game->eval(std::string("adNoted('onRenderableAdReady ") + c.placement + "')"),
                  c.taken ? "true" : "false");
        if (ad) {
            EXPECT_EQ(ad->getWidth(), c.width);
            // Odd sizes round down, so the 9 by 4 picture has its pivot at 4, 2 and the 3 by 3 one
            // at 1, 1.
            EXPECT_EQ(ad->getPivotX(), c.width / 2) << c.placement;
            EXPECT_EQ(ad->getPivotY(), c.height / 2) << c.placement;
        }
    }
    // Served by the cloud, a corrupt image loads no ad.
    putBanner("Broken", "ads/broken.png", "\x89PNG\r\n\x1a\n broken");
    game->run("QuilmAds.addPlacementNative('Broken')");
    ASSERT_TRUE(pump([&] { return !cloud.journal("/cdn/ads/broken.png").empty(); }));
    // There is no event to wait for when nothing should happen. Once the picture has been
    // requested, these frames give a wrongly accepted one time to show up.
    frames(30);
    EXPECT_EQ(sprite("AD_Broken"), nullptr);
    EXPECT_EQ(game->eval("QuilmAds.show('Broken')"), "false");
}

TEST_F(OnlineAds, ScriptCallbacksAreOptionalAndLookedUpRaw) {
    startGame();
    game->run("native_initializeCloudServices()");
    // None defined: nothing is called, nothing fails.
    ads().onAdStateChanged("P", 1);
    ads().onRewardResult("P", 2, "");
    // The result says whether a script function took the action, so with none defined it is false.
    EXPECT_FALSE(ads().onAdAction("P", "OpenMarbo"));
    // Through a metatable only: still skipped.
    game->run("setmetatable(QuilmAds, { __index = { adStateChanged = function() error('called') end } })");
    ads().onAdStateChanged("P", 1);
    // These assignments put the functions into the table itself, so the raw lookup finds them from
    // here on although the metatable stays.
    game->run("adsCallbacks() QuilmAds.adOpenMarbo = function() adCalls[#adCalls + 1] = 'marbo' end");
    const struct {
        int state;
        const char* text;
    } states[] = {{0, "hidden"}, {1, "shown"}, {2, "expanded"}, {3, "ready"}, {4, "failed"}, {7, ""}};
    // State 7 has no name. The callback is still called, with an empty text, which leaves the
    // noted line ending in a space.
    for (const auto& s : states) {
        ads().onAdStateChanged("P", s.state);
        EXPECT_EQ(game->eval("adCalls[#adCalls]"), std::string("adStateChanged P ") + s.text);
    }
    // Just 0 and 2 reach the script, as CANCELED and COMPLETED; the other results listed make no
    // call.
    const struct {
        int result;
        const char* call;  // "" : none
    } rewards[] = {{0, "onRewardResultConfirmed R CANCELED"}, {1, ""}, {2, "onRewardResultConfirmed R COMPLETED"},
                   {3, ""}, {4, ""}};
    for (const auto& r : rewards) {
        // Emptied for each row so that adCalls[1] can come from this result alone. The callbacks
        // look adCalls up as a global when they run, so they write to the new table.
        game->run("adCalls = {}");
        ads().onRewardResult("R", r.result, "V1");
        EXPECT_EQ(game->eval("adCalls[1] or ''"), r.call) << r.result;
    }
    // The action's name is appended to "ad" to find the function, here adOpenMarbo. The next
    // action has no such function and is turned down.
    EXPECT_TRUE(ads().onAdAction("P", "OpenMarbo"));
    EXPECT_FALSE(ads().onAdAction("P", "OpenElsewhere"));
    EXPECT_EQ(game->eval("adCalls[#adCalls]"), "marbo");
    EXPECT_EQ(game->eval("pcall(QuilmAds.show, 5)"), "false");
}

// The session starts again only after more than 599,999 ms away, measured
// from the latest deactivation, and only once the scripts started one.
TEST_F(OnlineAds, TheSessionStartsAgainAfterALongPause) {
    int64_t now = 1000;
    // The clock captures now by reference, so assigning the variable moves the service's time. It
    // is set before the game starts, so the game does not begin on another clock.
    QuilmAdsService::setClock([&] { return now; });
    startGame();
    // The time is moved before the event goes out, because the service reads the clock while
    // handling it. The event is called and not posted, so its effect can be checked at once.
    auto activate = [&](bool active, int64_t at) {
        now = at;
        lang::event::call(framework::ACTIVATE, active);
    };
    game->run("native_initializeCloudServices()");
    activate(false, 5000);  // before "startSession": not recorded
    game->run("QuilmAds.startSession() QuilmAds.startSession()");
    // The second startSession finds a session already started and does not count.
    EXPECT_EQ(ads().getSessionStarts(), 1);
    // Ten million ms is far beyond the limit, yet nothing starts: the deactivation at 5000 came
    // before the session and left no time to measure from.
    activate(true, 5000 + 10000000);
    EXPECT_EQ(ads().getSessionStarts(), 1);
    const struct {
        int64_t away;
        int starts;
    } cases[] = {{599999, 0}, {600000, 1}, {1, 0}, {int64_t(30) * 24 * 3600 * 1000, 1}};
    // activate sets now to the deactivation's time first, so adding c.away to it gives exactly
    // that pause. 599999 starts nothing and 600000 starts one session. The last row, 30 days, is
    // 2,592,000,000 ms, more than a signed 32-bit integer holds, so it also checks the width of
    // the arithmetic.
    for (const auto& c : cases) {
        const int before = ads().getSessionStarts();
        activate(false, now + 50);
        activate(true, now + c.away);
        EXPECT_EQ(ads().getSessionStarts() - before, c.starts) << c.away;
    }
    // Each activation counts from the latest deactivation, which is kept.
    const int before = ads().getSessionStarts();
    // There was no deactivation since the last row, so the pause is still measured from that row's
    // and comes to 2,592,700,000 ms, which starts one more session.
    activate(true, now + 700000);
    EXPECT_EQ(ads().getSessionStarts(), before + 1);
}

TEST_F(OnlineAds, AStartSessionBeforeTheManagerStartsItWithTheManager) {
    startGame();
    game->run("QuilmAds.startSession()");
    game->run("native_initializeCloudServices()");
    // The early request was remembered and carried out when the manager came up. The repeat below
    // adds nothing to it.
    EXPECT_EQ(ads().getSessionStarts(), 1);
    game->run("QuilmAds.startSession()");
    EXPECT_EQ(ads().getSessionStarts(), 1);
}

TEST_F(OnlineAds, CustomerParametersFollowTheScriptsAndTheAccount) {
    startGame();
    game->run("native_initializeCloudServices()");
    using Map = std::map<std::string, std::string>;
    const struct {
        const char* customerString;
        std::string age, gender;
        Map expected;
    } cases[] = {
        {"'shop-7'", "25", "f", {{"customer", "shop-7"}, {"version", "1.7.0"}, {"age", "25"}, {"gender", "f"}}},
        {"42", "31", "", {{"customer", "42"}, {"version", "1.7.0"}, {"age", "31"}}},
        {"{}", "", "m", {{"version", "1.7.0"}, {"gender", "m"}}},
        {"nil", "", "", {{"version", "1.7.0"}}},
    };
    // The rows share one service and whole maps are compared, so an entry from the row before must
    // not linger: the second row has to lose the first one's gender. A number is taken as its
    // text, "42", while a table or nil gives no customer entry, and an empty age or gender is left
    // out.
    for (const auto& c : cases) {
        game->run(std::string("customerString = ") + c.customerString);
        lang::event::post(QuilmCloudManager::ACCOUNT_AGE_GENDER_RECEIVED, c.age, c.gender);
        // post just queues the event; processing the queue delivers it, and the parameters are up
        // to date after that.
        lang::event::process(0);
        EXPECT_EQ(ads().getCustomerParameters(), c.expected) << c.customerString;
    }
}

TEST_F(OnlineAds, OfflineTheAdsServiceStaysAsBeforeItsManager) {
    startGame(false);
    game->run("adsCallbacks() QuilmAds.startSession() native_initializeCloudServices()");
    EXPECT_EQ(game->eval("QuilmAds.isAdManagerReady()"), "false");
    // Not even serviceAvailable may be noted, although the callbacks were in place before the
    // cloud services were initialised.
    EXPECT_EQ(game->eval("#adCalls"), "0");
    // Without a manager each of these calls must simply return, since a script error would come
    // out of run and end the test.
    game->run("QuilmAds.addPlacementNative('Menu') QuilmAds.refresh('Menu') QuilmAds.click('Menu')"
              " QuilmAds.trackConversion()");
    EXPECT_EQ(game->eval("QuilmAds.show('Menu')"), "false");
    EXPECT_EQ(game->eval("availability()"),
              "ads:false,assets:false,channel:false,collector:false,identityLevel2:false,push:false,wallet:false");
}

}  // namespace
