// The game-rendered ad view: its content downloaded over real HTTP into its
// own cache folder below a temporary cache root, handed to a recording
// renderer, shown and hidden; and the same view made by the ads manager for
// a placement with a renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/RendererView.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "engine/io/AppFolders.h"
#include "engine/util/SHA1.h"
#include "testing/EventPump.h"
#include "testing/TempDir.h"
#include "testing/cloud/ContentService.h"

namespace {

using localcloud::ContentService;
using localcloud::ScriptedAnswer;
using qcs::ads::Description;
using qcs::ads::RendererView;
using qcs::ads::View;
using testing_support::pumpFrames;
using testing_support::pumpUntil;
namespace vs = qcs::ads;
namespace fs = std::filesystem;

// A PNG signature followed by plain text. It would not decode, which does not matter here because
// RecordingRenderer keeps the bytes without reading them as a picture.
const std::string PNG_BYTES = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture";

// Stands in for the game's side: it copies what it is handed, so that a test can look at it after
// the view has moved on, and logs shows and hides in one list to keep their order.
struct RecordingRenderer : vs::Renderer {
    bool onRenderableReady(const std::string& placement, const vs::Renderable& renderable) override {
        ready.emplace_back(placement, renderable);
        return accept;
    }
    void onShow(const std::string& placement) override { calls.push_back("show " + placement); }
    void onHide(const std::string& placement) override { calls.push_back("hide " + placement); }

    // The answer given to the view; false plays a renderer that refuses the content.
    bool accept = true;
    std::vector<std::pair<std::string, vs::Renderable>> ready;
    std::vector<std::string> calls;
};

// Keeps only the states and the impressions, the two reports these tests compare; the other
// callbacks do nothing.
struct RecordingListener : vs::ViewListener {
    void onStateChanged(View*, int32_t state) override { states.push_back(state); }
    void onSizeChanged(View*, int32_t, int32_t) override {}
    void trackLink(View*, const std::string&) override {}
    void trackLinkProgress(View*, int32_t, const std::string&) override {}
    void trackImpression(View*, const std::string& id) override { impressions.push_back(id); }
    void trackVideoProgress(View*, int32_t, const std::string&) override {}
    void track3rdParty(View*, const std::string&) override {}
    void openLink(View*, const std::string&, bool) override {}

    std::vector<int32_t> states;
    std::vector<std::string> impressions;
};

// A cache root in a temporary folder and a second local cloud serving files.
class RendererViewTest : public ::testing::Test {
protected:
    // The work is done in the constructor rather than in SetUp, so the temporary cache root is in
    // place before the constructor body of a derived fixture runs. `m_savedRoot` is filled in the
    // initializer list, before the body changes the root.
    RendererViewTest() : m_savedRoot(io::getCacheRoot()) {
        io::setCacheRoot(root.path() + "/");
        auto service = std::make_unique<ContentService>();
        content = service.get();
        files.addService(std::move(service));
        files.start();
    }
    ~RendererViewTest() override { io::setCacheRoot(m_savedRoot); }

    std::string url(const std::string& name) const { return files.address() + ContentService::path(name); }
    // Each view made here reports to the same `listener` and `renderer`, so records add up over
    // the views of one test unless the test clears them.
    lang::Ptr<RendererView> make(const std::string& placement = "Banner") {
        return lang::Ptr<RendererView>(new RendererView(&listener, &renderer, placement));
    }
    // `times` stays text so that malformed limits such as "3x" can be given; null leaves the key
    // out altogether.
    Description ad(const std::string& name, const char* times = nullptr) const {
        Description d = {{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}, {"content", url(name)}};
        if (times) d["adDisplayTimes"] = times;
        return d;
    }
    // True means that the load is over, not that it succeeded: a failed download and a refused one
    // end the use as well. Callers check the outcome themselves.
    bool loaded(RendererView& view) {
        return pumpUntil([&] { return !view.isInUse(); });
    }

    testing_support::TempDir root;
    localcloud::LocalCloud files;
    ContentService* content = nullptr;
    RecordingRenderer renderer;
    RecordingListener listener;

private:
    std::string m_savedRoot;
};

TEST_F(RendererViewTest, TheAcceptanceTestTakesImageAndRichMediaBannersOnly) {
    // Most refused cases differ from an accepted one in a single key: the content type, the ad
    // type, a foreign type, or no type at all. This shows that each of the three keys is needed.
    const std::pair<Description, bool> cases[] = {
        {{{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}}, true},
        {{{"type", "ad"}, {"adType", "banner"}, {"contentType", "rich-media"}}, true},
        {{{"type", "ad"}, {"adType", "banner"}, {"contentType", "video"}}, false},
        {{{"type", "ad"}, {"adType", "interstitial"}, {"contentType", "image"}}, false},
        {{{"type", "otherSDK"}, {"adType", "banner"}, {"contentType", "image"}}, false},
        {{{"adType", "banner"}, {"contentType", "image"}}, false},
        {{}, false},
    };
    for (const auto& [d, expected] : cases) EXPECT_EQ(RendererView::accepts(d), expected) << d.size();
    auto view = make();
    // The view carries the same rule as a callable member, which must be set before it can be
    // called.
    ASSERT_TRUE(view->reuseTest);
    EXPECT_TRUE(view->reuseTest(cases[0].first));
}

TEST_F(RendererViewTest, TheContentTypeComesFromTheFileNamesExtension) {
    // Letter case is ignored, but the extension must match as a whole, so ".pngxx" is unknown. It
    // is looked for in the last part of the path only: the ".png" of a folder does not count.
    const std::pair<const char*, const char*> cases[] = {
        {"/c/AB12.png", "image/png"},       {"/c/AB12.PNG", "image/png"},
        {"/c/AB12.jpg", "image/jpg"},       {"/c/AB12.JPEG", "image/jpg"},
        {"/c/AB12.json", "application/json"}, {"/c/AB12.gif", "application/octet-stream"},
        {"/c/AB12.pngxx", "application/octet-stream"}, {"/c/AB12", "application/octet-stream"},
        {"/c.png/AB12", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(RendererView::contentTypeOf(path), type) << path;
}

TEST_F(RendererViewTest, APlacementNameBecomesAFolderOnlyWhenItIsPlain) {
    EXPECT_EQ(RendererView::cacheFolder("MainMenuPromo"), "MainMenuPromo");
    EXPECT_EQ(RendererView::cacheFolder("Level_2-top"), "Level_2-top");
    // These names hold separators, are empty or a lone dot, carry a zero byte (the length 3 keeps
    // it in the string) or run to 65 characters. Each becomes "ads-" and 40 hex digits, a single
    // plain folder name of 44 characters.
    for (const std::string& name : std::vector<std::string>{"../../etc", "a/b", "", ".", std::string("a\0b", 3), std::string(65, 'a')})
        EXPECT_EQ(RendererView::cacheFolder(name), "ads-" + util::sha1Hex(name)) << name;
    // And the download lands there, nowhere else.
    content->put("b.png", PNG_BYTES, "image/png");
    auto view = make("../escape");
    view->load(ad("b.png"));
    ASSERT_TRUE(loaded(*view));
    EXPECT_TRUE(fs::exists(root.path() + "/" + RendererView::cacheFolder("../escape")));
    // Had the name been used as it stands, the folder would have appeared here, beside the cache
    // root instead of below it.
    EXPECT_FALSE(fs::exists(root.path() + "/../escape"));
}

TEST_F(RendererViewTest, TheDownloadReachesTheRendererThenShowAndHideFollow) {
    content->put("banner.png", PNG_BYTES, "image/png");
    auto view = make();
    EXPECT_FALSE(view->show());
    view->load(ad("banner.png"));
    // load() returns while the transfer is still going on, so the view counts as in use until
    // events are pumped.
    EXPECT_TRUE(view->isInUse());
    ASSERT_TRUE(loaded(*view));
    ASSERT_EQ(renderer.ready.size(), 1u);
    EXPECT_EQ(renderer.ready[0].first, "Banner");
    EXPECT_EQ(renderer.ready[0].second.contentType, "image/png");
    EXPECT_EQ(renderer.ready[0].second.content, PNG_BYTES);
    EXPECT_EQ(listener.states, std::vector<int32_t>{vs::READY});
    // The cache's folder is the placement's; the file is named by the URL's hash.
    EXPECT_TRUE(fs::exists(root.path() + "/Banner/" + util::sha1Hex(url("banner.png")) + ".png"));

    EXPECT_TRUE(view->show());
    // A second show while visible is refused, whereas a second hide below succeeds. Neither
    // repeats the call to the renderer or the report to the listener, as the lists further down
    // confirm.
    EXPECT_FALSE(view->show());
    EXPECT_TRUE(view->isVisible());
    // ad() sets no "adId", and the impression arrives with an empty id.
    EXPECT_EQ(listener.impressions, std::vector<std::string>{""});
    EXPECT_TRUE(view->hide());
    EXPECT_TRUE(view->hide());
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"show Banner", "hide Banner"}));
    EXPECT_EQ(listener.states, (std::vector<int32_t>{vs::READY, vs::SHOWN, vs::HIDDEN}));
    // One transfer.
    ASSERT_EQ(files.journal(ContentService::path("banner.png")).size(), 1u);

    // reset refuses shows until the next load.
    view->reset();
    // The view was hidden before the reset, so this refusal comes from the reset and not from
    // being visible already.
    EXPECT_FALSE(view->show());
}

TEST_F(RendererViewTest, TheShowLimitCountsPerLoad) {
    content->put("l.png", PNG_BYTES, "image/png");
    struct Case {
        const char* times;
        int allowed;  // -1: no limit
    };
    // A missing limit, "0" and text that is not wholly a number all mean no limit, while a
    // negative number allows no show at all.
    const Case cases[] = {{nullptr, -1}, {"0", -1}, {"abc", -1}, {"3x", -1}, {"2", 2}, {"-1", 0}};
    for (const Case& c : cases) {
        auto view = make();
        view->load(ad("l.png", c.times));
        ASSERT_TRUE(loaded(*view));
        int shown = 0;
        // Five tries go past the largest limit used, so a count of 5 stands for no limit. With
        // "2", tries 0 and 1 succeed and the other three are refused. The hide in each round is
        // needed because a visible view refuses to show.
        for (int i = 0; i < 5; ++i) {
            if (view->show()) ++shown;
            view->hide();
        }
        EXPECT_EQ(shown, c.allowed < 0 ? 5 : c.allowed) << (c.times ? c.times : "none");
    }
    // A new load starts the count again.
    auto view = make();
    view->load(ad("l.png", "1"));
    ASSERT_TRUE(loaded(*view));
    EXPECT_TRUE(view->show());
    view->hide();
    EXPECT_FALSE(view->show());
    // The same view and the same ad: only the new load gives back the one show that was used up.
    view->load(ad("l.png", "1"));
    ASSERT_TRUE(loaded(*view));
    EXPECT_TRUE(view->show());
}

TEST_F(RendererViewTest, FailuresAndRefusalsOfTheContent) {
    content->put("empty.png", "", "image/png");
    content->put("ok.png", PNG_BYTES, "image/png");
    // `script` lists answers the server gives in place of the stored file; an empty list serves
    // the file as usual. `states` is the full list of reports expected.
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> script;
        bool accept;
        std::vector<int32_t> states;
    };
    // A missing file, an empty body, an error status and a cut connection each report FAILED once.
    // Content that arrives but is refused by the renderer reports nothing, neither READY nor
    // FAILED.
    const Case cases[] = {
        {"missing.png", {}, true, {vs::FAILED}},
        {"empty.png", {}, true, {vs::FAILED}},
        {"ok.png", {ScriptedAnswer::code(503)}, true, {vs::FAILED}},
        {"ok.png", {ScriptedAnswer::cutConnection()}, true, {vs::FAILED}},
        {"ok.png", {}, false, {}},
    };
    for (const Case& c : cases) {
        // Several cases ask for the same file, so an answer left over from one would spoil the
        // next.
        files.clearScripts();
        if (!c.script.empty()) files.script("GET", ContentService::path(c.name), c.script);
        // A folder of its own: nothing cached by an earlier case.
        auto view = make(std::string("P") + std::to_string(&c - cases));
        // The listener is shared by the cases, so its list has to be emptied before each load.
        listener.states.clear();
        renderer.accept = c.accept;
        view->load(ad(c.name));
        ASSERT_TRUE(loaded(*view)) << c.name;
        // Two more frames give a late report the chance to appear. This counts most for the
        // refused case, where the expected list is empty.
        pumpFrames(2);
        EXPECT_EQ(listener.states, c.states) << c.name;
        EXPECT_FALSE(view->show()) << c.name;
    }
    // No "content": nothing happens.
    auto view = make();
    view->load({{"type", "ad"}});
    EXPECT_FALSE(view->isInUse());
}

TEST_F(RendererViewTest, AnEarlierDownloadIsIgnoredAndAcceptingWhileVisibleReportsNoReady) {
    content->put("one.png", PNG_BYTES, "image/png");
    content->put("two.json", "{}", "application/json");
    content->put("three.PNG", PNG_BYTES, "image/png");
    // The delay keeps the first download under way while the second load on the same view
    // overtakes it.
    files.script("GET", ContentService::path("one.png"), {ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    auto view = make();
    view->load(ad("one.png"));
    view->load(ad("two.json"));
    // Makes sure the first request did reach the server, so that the test is about an answer being
    // dropped and not about a request that was never made.
    ASSERT_TRUE(pumpUntil([&] { return files.journal(ContentService::path("one.png")).size() == 1; }));
    ASSERT_TRUE(loaded(*view));
    ASSERT_EQ(renderer.ready.size(), 1u);
    EXPECT_EQ(renderer.ready[0].second.contentType, "application/json");
    ASSERT_TRUE(view->show());
    listener.states.clear();
    view->load(ad("three.PNG"));
    ASSERT_TRUE(loaded(*view));
    // Whenever the slow first download ends, it reaches nobody.
    ASSERT_EQ(renderer.ready.size(), 2u);
    EXPECT_EQ(renderer.ready[1].second.contentType, "image/png");
    // The renderer got the new content, but a view already on screen does not announce READY
    // again.
    EXPECT_TRUE(listener.states.empty());
    EXPECT_TRUE(view->isVisible());
}

// The manager makes the game-rendered view for a placement with a renderer.
class RenderedAdTest : public RendererViewTest, public ads_test::AdsFixture {
protected:
    // Both bases are complete here, so the tracker is reset under the temporary cache root. The
    // destructor's reset likewise runs before the base class puts the old root back.
    RenderedAdTest() { vs::ConversionTracker::reset(); }
    ~RenderedAdTest() override { vs::ConversionTracker::reset(); }
};

TEST_F(RenderedAdTest, AnAdFromTheCloudIsDrawnOnceTrackedAndLimited) {
    content->put("promo.png", PNG_BYTES, "image/png");
    ads().setPlacement("Promo", {{"type", "ad"},
                                 {"adType", "banner"},
                                 {"contentType", "image"},
                                 {"content", url("promo.png")},
                                 {"adId", "AD7"},
                                 {"adDisplayTimes", 2}});
    // The contrast to "Promo": an otherwise acceptable banner without content, added below without
    // a renderer.
    ads().setPlacement("Plain", {{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}});
    auto manager = std::make_unique<vs::Manager>(identity);
    manager->addPlacement("Promo", &renderer);
    manager->addPlacement("Plain");
    ASSERT_TRUE(pumpUntil([&] { return renderer.ready.size() == 1; }));
    EXPECT_EQ(renderer.ready[0].second.content, PNG_BYTES);
    // LOADED means that the cloud has answered for this placement; the frames pumped next leave
    // time for its view to be made.
    pumpUntil([&] { return manager->getAd("Plain")->requester->getState() == vs::AdRequester::LOADED; });
    pumpFrames(3);
    // Without a renderer the banner is a web page; without content it never
    // becomes ready.
    ASSERT_TRUE(manager->getAd("Plain")->view);
    EXPECT_FALSE(manager->show("Plain"));
    EXPECT_TRUE(manager->show("Promo"));
    ASSERT_TRUE(pumpUntil([&] { return ads().tracked().size() == 1; }));
    EXPECT_EQ(ads().tracked()[0].path, "track/image");
    EXPECT_EQ(ads().tracked()[0].id, "AD7");
    manager->hide("Promo");
    EXPECT_TRUE(manager->show("Promo"));
    manager->hide("Promo");
    EXPECT_FALSE(manager->show("Promo"));
    // The third show was refused before it reached the renderer, so the list ends with the second
    // hide.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"show Promo", "hide Promo", "show Promo", "hide Promo"}));
    // The manager goes before the final count, so the count of 2 also covers its destruction.
    manager.reset();
    EXPECT_EQ(ads().tracked().size(), 2u);
}

}  // namespace
