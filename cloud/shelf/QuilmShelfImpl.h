#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cloud/shelf/Assets.h"
#include "cloud/shelf/InstalledGames.h"
#include "cloud/shelf/QuilmShelf.h"
#include "cloud/shelf/RawAssetsData.h"
#include "cloud/shelf/ShelfAdsManager.h"
#include "cloud/shelf/ShelfRenderer.h"
#include "engine/framework/App.h"
#include "engine/framework/TouchEvent.h"
#include "engine/io/InputStream.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/pf/StoreListener.h"

namespace game {
class Sprite;
}
namespace gr {
class Context;
class Shader;
}  // namespace gr

namespace quilmshelf {

// One position of a press, in pixels, with its time in milliseconds.
struct InputSample {
    int32_t x = 0, y = 0;
    int64_t time = 0;
};

// The shelf's state, input, layout, animation, loading and drawing. Main
// thread, except backgroundInit, which holds only what it hands over.
class QuilmShelf::Impl : public lang::Object, public pf::StoreListener, public ShelfRenderer {
public:
    static constexpr const char* PLACEMENT = "MainMenuPromo";
    static constexpr const char* CACHE_NAME = "CrossPromotion";
    static constexpr const char* CATALOG_FILE = "catalog.json";
    static constexpr size_t MAX_SAMPLES = 10;

    Impl(gr::Context* context, qcs::Identity* identity, Options options);
    ~Impl() override;

    void update(float dt);
    void render();

    // Starts a load on a thread of its own; in may be null (the cached
    // catalog only). The thread holds the shelf until it ends and hands its
    // last reference back to the main thread.
    static void startLoad(lang::Ptr<Impl> self, lang::Ptr<io::InputStream> in);
    // The load itself (on the load's thread).
    static void backgroundInit(lang::Ptr<Impl> self, lang::Ptr<io::InputStream> in);
    // Turns handed-over data into assets; true when new assets were built.
    bool createAssets();
    game::Sprite* findSprite(const std::string& name, bool warn) const;

    void updateLayout(float dt);
    void animate(float dt);
    void updateInput(float dt);
    // Asks which of the items' games are installed (answered off the frame).
    void updateItems();
    // Takes the answers, once they are there; true when it took some.
    bool applyItemStates();
    void enterState(State state);

    // pf::StoreListener
    void onStoreFailed() override;
    void onStoreShown() override;
    void onStoreClosed() override;
    // ShelfRenderer
    bool onRenderableReady(const std::string& placement, const Renderable& renderable) override;
    void onShow(const std::string& placement) override;
    void onHide(const std::string& placement) override;

    // Loads started and not yet ended (tests wait on it).
    static int loadsRunning() { return s_loads.load(); }

    // Fields, public for the shelf's own tests.
    gr::Context* context;
    bool allowed = false;
    bool wasAllowed = false;
    int32_t trackedTouchId = 0;
    bool trackingTouch = false;
    lang::Ptr<RawAssetsData> pendingAssets;  // guarded by handOverMutex
    lang::Ptr<Assets> assets;
    std::vector<lang::Ptr<lang::event::Link>> links;
    int32_t pointerX = 0, pointerY = 0;
    int32_t pressX = 0, pressY = 0;
    std::deque<InputSample> samples;
    bool pressed = false;
    bool wasPressed = false;
    bool backRequested = false;
    bool inputCapturing = false;
    State state = STATE_NONE;
    float itemRefreshTimer = 0;
    float panelX = 0;
    float panelY = 0;
    float handleDragMax = 0;
    float pressPanelX = 0, pressPanelY = 0;
    float scrollOffset = 0;
    float scrollOffsetMax = 0;
    float scrollX = 0;
    float scale = 1.0f;
    bool storeShown = false;
    lang::Ptr<gr::Shader> pressedEffect;
    qcs::Identity* identity;
    lang::Ptr<ShelfAdsManager> adsManager;
    lang::Ptr<InstalledGames> installed;
    // The items' installed states have been answered since the assets were built.
    bool statesKnown = false;
    // "QuilmShelfVisible" waits for the states it counts.
    bool visibleDue = false;
    // The placement whose ad became ready: shown and hidden at the next
    // update, so that its impression counts.
    std::string impressionDue;
    int32_t lastPage = 0;
    float scrollTarget = 0;
    lang::Mutex runMutex;
    lang::Mutex handOverMutex;

private:
    int64_t now() const;
    void addSample(int32_t x, int32_t y);
    void press(int32_t x, int32_t y);
    void activate(const Item& item);
    int notificationCount() const;
    void logVisible() const;
    // The fling speed of the samples (see updateInput), 0 with fewer than two.
    float flingSpeed() const;
    // Whether panel point (x, y) lies in the item's icon rectangle.
    bool inIcon(const Item& item, const game::Sprite& icon, int x, int y) const;

    Options m_options;
    static std::atomic<int> s_loads;
};

}  // namespace quilmshelf
