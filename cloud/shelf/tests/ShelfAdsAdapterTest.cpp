// The shelf's ads manager over the cloud ads manager: the shelf's placement
// fetched from the local cloud's ads service, its content downloaded over real
// HTTP and handed to the shelf's renderer, shown, hidden and tracked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/shelf/QuilmShelfImpl.h"
#include "cloud/shelf/ShelfAdsAdapter.h"
#include "cloud/shelf/tests/ShelfFixture.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/lang/event/Queue.h"
#include "engine/io/AppFolders.h"
#include "testing/EventPump.h"
#include "testing/TempDir.h"
#include "testing/cloud/ContentService.h"

namespace {

using testing_support::pumpUntil;

// Writes each callback as one line of text into a single list, so one comparison checks the calls,
// their order and their number. It returns true for the content, which tells the manager it was
// taken.
struct RecordingShelf : quilmshelf::ShelfRenderer {
    bool onRenderableReady(const std::string& placement, const quilmshelf::Renderable& renderable) override {
        calls.push_back("ready " + placement + " " + renderable.contentType);
        content = renderable.content;
        return true;
    }
    void onShow(const std::string& placement) override { calls.push_back("show " + placement); }
    void onHide(const std::string& placement) override { calls.push_back("hide " + placement); }

    std::vector<std::string> calls;
    std::string content;
};

// Runs an HTTP server for the content beside the ads fixture. The cache root and the conversion
// tracker are process-wide, so both are set up before each test and put back after it; otherwise
// one test's state would reach the next.
class ShelfAdsAdapterTest : public ::testing::Test, public ads_test::AdsFixture {
protected:
    // The old root is saved in the initialiser list, before the body replaces it with the
    // temporary directory.
    ShelfAdsAdapterTest() : m_savedRoot(io::getCacheRoot()) {
        io::setCacheRoot(root.path() + "/");
        qcs::ads::ConversionTracker::reset();
        auto service = std::make_unique<localcloud::ContentService>();
        // The plain pointer is taken before the service is moved into the server, which owns it
        // from then on. It stays usable for as long as the server lives.
        content = service.get();
        files.addService(std::move(service));
        files.start();
    }
    // This body runs before the members are destroyed, so the cache root no longer points into the
    // temporary directory when that goes away.
    ~ShelfAdsAdapterTest() override {
        qcs::ads::ConversionTracker::reset();
        io::setCacheRoot(m_savedRoot);
    }

    testing_support::TempDir root;
    localcloud::LocalCloud files;
    localcloud::ContentService* content = nullptr;
    RecordingShelf shelf;

private:
    std::string m_savedRoot;
};

// Follows one placement through its life: registered, content delivered, shown, clicked and
// hidden, with the renderer's calls on one side and the tracking requests on the other.
TEST_F(ShelfAdsAdapterTest, TheCatalogReachesTheShelfAndItsEventsAreTracked) {
    const std::string catalog = R"({"games": []})";
    content->put("shelf.json", catalog, "application/json");
    ads().setPlacement("Shelf", {{"type", "ad"},
                                 {"adType", "banner"},
                                 {"contentType", "image"},
                                 {"content", files.address() + localcloud::ContentService::path("shelf.json")},
                                 {"adId", "AD1"}});
    lang::Ptr<quilmshelf::ShelfAdsManager> ads = quilmshelf::ShelfAdsAdapter::create(identity.get());
    ads->addPlacement("Shelf", &shelf);
    RecordingShelf second;
    ads->addPlacement("Shelf", &second);  // a known name keeps its renderer
    // Registration returns before the content is there, so the test pumps until the renderer has
    // heard something.
    ASSERT_TRUE(pumpUntil([&] { return !shelf.calls.empty(); }));
    EXPECT_EQ(shelf.calls[0], "ready Shelf application/json");
    EXPECT_EQ(shelf.content, catalog);

    EXPECT_TRUE(ads->show("Shelf"));
    ads->trackEvent("Shelf", quilmshelf::ShelfAdsManager::EVENT_CLICK, "L9");
    ads->hide("Shelf");
    EXPECT_EQ(shelf.calls, (std::vector<std::string>{"ready Shelf application/json", "show Shelf", "hide Shelf"}));
    EXPECT_TRUE(second.calls.empty());
    // The local pointer hides the fixture's ads() method, hence "this->". Only the click was sent
    // by hand; the other request is the impression, which carries the placement's "adId", while
    // the click carries the id given to trackEvent.
    ASSERT_TRUE(pumpUntil([&] { return this->ads().tracked().size() == 2; }));
    EXPECT_EQ(this->ads().tracked()[0].path, "track/image");
    EXPECT_EQ(this->ads().tracked()[0].id, "AD1");
    EXPECT_EQ(this->ads().tracked()[1].path, "track/link");
    EXPECT_EQ(this->ads().tracked()[1].id, "L9");
    // A name that was never registered makes show return false instead of throwing.
    EXPECT_FALSE(ads->show("Unknown"));
}

// The whole way: the shelf's own manager asks the cloud for its placement, the
// catalog's sheets and font come over plain http from this machine, the shelf
// shows them, and its ad's impression is tracked once.
TEST_F(ShelfAdsAdapterTest, TheShelfShowsTheCloudsCatalogAndItsImpressionIsTracked) {
    const std::string base = files.address() + "/content/";
    // The names are those the catalog below appends to the same base, so each address in it leads
    // to a served file.
    for (const auto& [name, bytes] : quilmshelf::fixture::files(3)) content->put(name, bytes);
    content->put("shelf.json", quilmshelf::fixture::catalog(base, 3).dump(), "application/json");
    ads().setPlacement(quilmshelf::QuilmShelf::Impl::PLACEMENT,
                       {{"type", "ad"},
                        {"adType", "banner"},
                        {"contentType", "image"},
                        {"content", base + "shelf.json"},
                        {"adId", "SHELF1"}});
    lang::Ptr<gr::RecordingContext> screen(new gr::RecordingContext(200, 60));
    quilmshelf::QuilmShelf::Options options;
    // Replaces the question to the identity with a fixed yes, so the shelf makes its manager
    // without depending on the offered services.
    options.adsAvailable = [](qcs::Identity*) { return true; };
    options.createAdsManager = &quilmshelf::ShelfAdsAdapter::create;
    lang::Ptr<quilmshelf::QuilmShelf> shelf(new quilmshelf::QuilmShelf(screen.get(), identity.get(), options));
    shelf->setAllowed(true);
    quilmshelf::QuilmShelf::Impl& impl = *shelf->getImpl();
    // The shelf advances only through update, so the condition itself drives the frames. It waits
    // for both the closed state and the tracked impression, since either may come first.
    ASSERT_TRUE(pumpUntil([&] {
        shelf->update(1.0f / 60);
        return impl.state == quilmshelf::QuilmShelf::STATE_CLOSED && this->ads().tracked().size() == 1;
    })) << "state " << impl.state << ", " << this->ads().tracked().size() << " tracked";
    EXPECT_EQ(this->ads().tracked()[0].path, "track/image");
    EXPECT_EQ(this->ads().tracked()[0].id, "SHELF1");
    EXPECT_EQ(impl.assets->items.size(), 3u);
    // One request for each file shows that nothing was downloaded twice on the way.
    for (const char* name : {"ui.png", "icons.png", "digits.dat"})
        EXPECT_EQ(files.journal(std::string("/content/") + name).size(), 1u) << name;
    // Half a second more of frames, with the event queue run as well, gives a repeated impression
    // the chance to appear.
    for (int i = 0; i < 30; ++i) {
        shelf->update(1.0f / 60);
        lang::event::process(1.0f / 60);
    }
    EXPECT_EQ(this->ads().tracked().size(), 1u);
    // Background loads and probes are counted in statics and can outlast the shelf. The test waits
    // for both counts to reach zero before the fixture takes down the server and the cache root
    // they use, then runs the queue once more for what they left there.
    shelf = nullptr;
    ASSERT_TRUE(pumpUntil([] {
        return quilmshelf::QuilmShelf::Impl::loadsRunning() == 0 && quilmshelf::InstalledGames::probesRunning() == 0;
    }));
    lang::event::process(0);
}

// The shelf made with only a context and an identity asks that identity, in
// every update while allowed, whether the cloud offers it the ads service,
// and once it does, makes its own ads manager and gets its catalog.
TEST_F(ShelfAdsAdapterTest, TheCloudsShelfAsksItsIdentityForTheAdsService) {
    const std::string base = files.address() + "/content/";
    for (const auto& [name, bytes] : quilmshelf::fixture::files(2)) content->put(name, bytes);
    content->put("shelf.json", quilmshelf::fixture::catalog(base, 2).dump(), "application/json");
    ads().setPlacement(quilmshelf::QuilmShelf::Impl::PLACEMENT,
                       {{"type", "ad"},
                        {"adType", "banner"},
                        {"contentType", "image"},
                        {"content", base + "shelf.json"},
                        {"adId", "SHELF2"}});
    // Switched off before the shelf exists, so its very first question already gets a no.
    identity->setServiceAvailable("ads", false);
    lang::Ptr<gr::RecordingContext> screen(new gr::RecordingContext(200, 60));
    lang::Ptr<quilmshelf::QuilmShelf> shelf(new quilmshelf::QuilmShelf(screen.get(), identity.get()));
    quilmshelf::QuilmShelf::Impl& impl = *shelf->getImpl();
    shelf->update(1.0f / 60);
    EXPECT_TRUE(identity->servicesAsked().empty()) << "not asked while not allowed";
    shelf->setAllowed(true);
    // Three updates give three questions: a refusal is not remembered, which is what lets a
    // service that turns up later be noticed.
    for (int i = 0; i < 3; ++i) shelf->update(1.0f / 60);
    EXPECT_EQ(identity->servicesAsked(), (std::vector<std::string>{"ads", "ads", "ads"}));
    EXPECT_FALSE(impl.adsManager);

    identity->setServiceAvailable("ads", true);
    // From here the shelf must get through the whole start by itself, with no manager factory
    // passed in: availability, manager, catalog, assets, then the impression.
    ASSERT_TRUE(pumpUntil([&] {
        shelf->update(1.0f / 60);
        return impl.state == quilmshelf::QuilmShelf::STATE_CLOSED && this->ads().tracked().size() == 1;
    })) << "state " << impl.state << ", " << this->ads().tracked().size() << " tracked";
    EXPECT_TRUE(impl.adsManager);
    EXPECT_EQ(this->ads().tracked()[0].id, "SHELF2");
    EXPECT_EQ(impl.assets->items.size(), 2u);
    // Asked no more once the manager is there.
    const size_t asked = identity->servicesAsked().size();
    for (int i = 0; i < 3; ++i) shelf->update(1.0f / 60);
    EXPECT_EQ(identity->servicesAsked().size(), asked);
    shelf = nullptr;
    ASSERT_TRUE(pumpUntil([] {
        return quilmshelf::QuilmShelf::Impl::loadsRunning() == 0 && quilmshelf::InstalledGames::probesRunning() == 0;
    }));
    lang::event::process(0);
}

// The failure is an exception at creation, so a caller never gets a null or half-made manager to
// check for.
TEST_F(ShelfAdsAdapterTest, WithoutAnIdentityNoManagerIsMade) {
    EXPECT_THROW(quilmshelf::ShelfAdsAdapter::create(nullptr), qcs::CloudServiceException);
}

}  // namespace
