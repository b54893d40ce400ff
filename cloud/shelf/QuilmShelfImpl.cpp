/*
 * Loads the catalog and its assets on a worker thread, then builds, animates and draws the panel
 * on the main thread. onRenderableReady starts a load, backgroundInit leaves raw bytes in
 * pendingAssets, and the next allowed update turns them into sprites through createAssets. The
 * event listeners just record presses, samples and a back request; updateInput acts on them after
 * updateLayout has placed the icons. render sets scale and panelY, which updateInput needs to turn
 * screen pixels into panel units, so input works with the values of the last drawn frame.
 */
#include "cloud/shelf/QuilmShelfImpl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "cloud/shelf/CatalogReader.h"
#include "cloud/shelf/DiskCache.h"
#include "engine/framework/Events.h"
#include "engine/game/Anchor.h"
#include "engine/game/BitmapFont.h"
#include "engine/game/SheetLoaderJSON.h"
#include "engine/game/Sprite.h"
#include "engine/game/Transform.h"
#include "engine/gr/Color.h"
#include "engine/gr/Context.h"
#include "engine/gr/Shader.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/URI.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Clock.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/String.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Queue.h"
#include "engine/math/float2.h"
#include "engine/math/float4.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/UrlParts.h"
#include "engine/pf/AppStoreLauncher.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/Launcher.h"

namespace quilmshelf {

// Counts a load from before its thread starts until its work is done, over all shelves of the
// process.
std::atomic<int> QuilmShelf::Impl::s_loads{0};

namespace {

const char* const kTag = "QuilmShelf";

#define SHELF_LOG(level, ...) lang::log::write(kTag, __FILE__, __func__, __LINE__, level, __VA_ARGS__)

const game::Anchor kPivot{game::Anchor::VPIVOT, game::Anchor::HPIVOT};

// A float as an int, held to the int's range (NaN gives 0): positions from
// touches and sizes from catalogs meet in these conversions.
int toInt(float v) {
    // NaN is the one value that differs from itself.
    if (!(v == v)) return 0;
    // This is the largest float below 2^31. INT32_MAX has no float of its own and would round up
    // to 2^31, which the cast could not hold.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(v);
}

bool capturesInput(QuilmShelf::State s) {
    return s == QuilmShelf::STATE_DRAGGING || s == QuilmShelf::STATE_CLOSING || s == QuilmShelf::STATE_OPENING ||
           s == QuilmShelf::STATE_OPEN;
}

// Halves the brightness of a pressed icon with the modulating effect.
const math::float4* vertexColors() {
    // One colour for each corner of the sprite; the alpha stays at its full 255.
    static const math::float4 colours[4] = {math::float4(127, 127, 127, 255), math::float4(127, 127, 127, 255),
                                            math::float4(127, 127, 127, 255), math::float4(127, 127, 127, 255)};
    return colours;
}

std::string readWhole(io::InputStream& in) {
    std::string out;
    char buffer[16384];
    for (;;) {
        const int n = in.read(buffer, sizeof buffer);
        // A negative count ends the loop as the end of the stream does, and what was read so far
        // is returned.
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

lang::Ptr<io::ByteArrayInputStream> inMemory(const std::string& bytes) {
    return new io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size()));
}

// Asset addresses come from a server: https is fetched with the
// certificate checked, plain http only from this machine (a local cloud),
// each with a bounded time and a bounded size.
DiskCache::Download assetDownload(const QuilmShelf::Options& options) {
    // Copied into the lambda, so the download on the load's thread does not depend on the life of
    // the options object.
    const std::string caFile = options.caFile;
    const int timeoutMs = options.downloadTimeoutMs;
    const uint64_t maxBytes = options.maxDownloadBytes;
    return [caFile, timeoutMs, maxBytes](const io::URI& uri) -> lang::Ptr<io::InputStream> {
        // Lower-cased first, so that "HTTPS" passes as well. An address without a host is refused
        // under either scheme.
        const std::string scheme = lang::toLowerCase(uri.getScheme());
        const bool allowed = !uri.getHost().empty() &&
                             (scheme == "https" || (scheme == "http" && net::isLoopbackHost(net::hostOf(uri.toString()))));
        if (!allowed)
            throw lang::Exception(lang::Format(
                "Refusing {0}: assets are fetched over https, or http from this machine only", uri.toString()));
        lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
        request->setTimeout(timeoutMs);
        request->setMaxBodySize(maxBytes);
        if (!caFile.empty()) request->setCaFile(caFile);
        const net::HttpResponse response = request->executeGet(uri.toString());
        // Any other status, such as 404, throws; the exception passes through fetch and ends the
        // whole load in backgroundInit.
        if (response.status != 200)
            throw lang::Exception(lang::Format("{0} answered {1}", uri.toString(), response.status));
        return inMemory(response.body);
    };
}

lang::Ptr<io::ByteArrayInputStream> fetchWhole(DiskCache& cache, const std::string& address) {
    const io::URI uri = io::URI().resolve(io::URI(address));
    lang::Ptr<io::InputStream> in = cache.fetch(uri);
    // Read to the end here, so that the main thread later decodes from memory and does no file
    // reading.
    return inMemory(readWhole(*in));
}

}  // namespace

// The listeners capture a bare this, so their links must be gone before the fields they write to;
// the destructor clears them first.
QuilmShelf::Impl::Impl(gr::Context* context, qcs::Identity* identity, Options options)
    : context(context), identity(identity), installed(new InstalledGames()), m_options(std::move(options)) {
    try {
        pressedEffect = context->getShader(context->getShaderPath() + "/2d-sprite-modulate", 0);
    } catch (const std::exception& e) {
        // Pressed icons are then drawn as the others.
        SHELF_LOG(lang::log::LEVEL_WARNING, "No pressed-icon effect: %s", e.what());
    }

    links.push_back(lang::event::listen(framework::KEY_DOWN, [this](framework::App::KeyType key) {
        // The key event carries no position, so the press takes the last one that POINTER_MOVED
        // recorded.
        if (key != framework::App::KEY_LBUTTON) return;
        press(pointerX, pointerY);
    }));
    links.push_back(lang::event::listen(framework::TOUCH_BEGAN, [this](const framework::TouchEvent& touch) {
        // One finger is followed at a time; a second one is ignored until the first has ended.
        if (trackingTouch) return;
        trackingTouch = true;
        trackedTouchId = static_cast<int32_t>(touch.id);
        press(toInt(touch.x), toInt(touch.y));
    }));
    links.push_back(lang::event::listen(framework::POINTER_MOVED, [this](int x, int y) {
        pointerX = x;
        pointerY = y;
        // Moves without a button held are no part of a gesture and would spoil the fling speed.
        if (pressed) addSample(x, y);
    }));
    links.push_back(lang::event::listen(framework::TOUCH_MOVED, [this](const framework::TouchEvent& touch) {
        if (!trackingTouch || static_cast<int32_t>(touch.id) != trackedTouchId) return;
        addSample(toInt(touch.x), toInt(touch.y));
    }));
    links.push_back(lang::event::listen(framework::KEY_UP, [this](framework::App::KeyType key) {
        if (key == framework::App::KEY_BACK) {
            // Just noted here; updateInput closes the panel at the end of its next full run.
            if (capturesInput(state) && inputCapturing) backRequested = true;
        } else if (key == framework::App::KEY_LBUTTON) {
            // updateInput sees the release by comparing pressed with wasPressed, and decides there
            // what the gesture meant.
            pressed = false;
        }
    }));
    links.push_back(lang::event::listen(framework::TOUCH_ENDED, [this](const framework::TouchEvent& touch) {
        if (!trackingTouch || static_cast<int32_t>(touch.id) != trackedTouchId) return;
        trackingTouch = false;
        pressed = false;
    }));
    links.push_back(lang::event::listen(framework::ACTIVATE, [this](bool active) {
        if (!active) return;
        // The end of a touch may not have arrived while the game was inactive; without this reset
        // its id would block new touches.
        trackingTouch = false;
        pressed = false;
        // The player may come back from installing a game.
        installed->forget();
    }));
}

QuilmShelf::Impl::~Impl() {
    // No event may reach a shelf that is being taken apart, and the ads manager was given this
    // object for its placement.
    links.clear();
    adsManager = nullptr;
}

int64_t QuilmShelf::Impl::now() const {
    return m_options.clock ? m_options.clock() : static_cast<int64_t>(lang::currentTimeMillis());
}

void QuilmShelf::Impl::press(int32_t x, int32_t y) {
    // The samples restart, so flingSpeed never mixes two gestures. The press point is kept apart
    // from them because addSample drops the oldest sample once there are too many.
    pressed = true;
    samples.clear();
    pressX = x;
    pressY = y;
    samples.push_back(InputSample{x, y, now()});
}

void QuilmShelf::Impl::addSample(int32_t x, int32_t y) {
    samples.push_back(InputSample{x, y, now()});
    while (samples.size() > MAX_SAMPLES) samples.pop_front();
}

// ---- loading ----

void QuilmShelf::Impl::startLoad(lang::Ptr<Impl> self, lang::Ptr<io::InputStream> in) {
    // Raised before the thread exists, so the count cannot read zero between the start and the
    // first step; the catch below takes it back if no thread starts.
    ++s_loads;
    auto body = [self, in]() mutable {
        try {
            backgroundInit(self, in);
        } catch (...) {
            // backgroundInit reports what it can; nothing more may leave the thread.
        }
        in = nullptr;
        // The shelf's last reference may be this one: it is let go on the
        // main thread, where the shelf's event links and textures belong.
        lang::event::enqueue(0.0f, [held = std::move(self)]() mutable { held = nullptr; });
        // Lowered after the release has been queued, as the last step of the load.
        --s_loads;
    };
    try {
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(std::move(body)), false));
    } catch (...) {
        --s_loads;
        throw;
    }
}

void QuilmShelf::Impl::backgroundInit(lang::Ptr<Impl> self, lang::Ptr<io::InputStream> in) {
    // Held for the whole load, so two loads of this shelf never work in the cache folder at once;
    // a later one waits here.
    lang::MutexLock run(self->runMutex);
    try {
        lang::Ptr<RawAssetsData> raw(new RawAssetsData());
        DiskCache cache(CACHE_NAME, assetDownload(self->m_options));

        lang::Ptr<io::InputStream> cached = cache.open(CATALOG_FILE);
        bool useDelivered = false;
        if (cached && in) {
            in->seek(0, 0);
            // Equal bytes mean that the kept catalog is read and nothing is written. With a kept
            // catalog and nothing delivered, as in the first load of a later run, the flag stays
            // false too.
            useDelivered = !DiskCache::streamsEqual(*cached, *in);
        } else if (!cached && in) {
            useDelivered = true;
        } else if (!cached) {
            return;  // nothing delivered and nothing kept yet
        }

        std::string text;
        if (useDelivered) {
            // The comparison may have moved both streams, so whichever is used goes back to its
            // start.
            in->seek(0, 0);
            text = readWhole(*in);
        } else {
            cached->seek(0, 0);
            text = readWhole(*cached);
        }
        // Read before it is kept: a catalog that cannot be read never
        // replaces the one that could.
        CatalogReader::Catalog catalog = CatalogReader::parse(text);
        if (useDelivered) cache.store(CATALOG_FILE, *inMemory(text));

        for (const auto& [name, reason] : catalog.skipped)
            SHELF_LOG(lang::log::LEVEL_WARNING, "Missing config for item '%s': %s", name.c_str(), reason.c_str());
        // Nothing is handed over for an empty catalog, so the games already showing stay.
        if (catalog.items.empty()) return;

        // The catalog's order is kept, and findSprite searches the sheets in it: for a name found
        // in two sheets the earlier one wins.
        for (const auto& [desc, img] : catalog.sheets) {
            lang::Ptr<io::ByteArrayInputStream> description = fetchWhole(cache, desc);
            lang::Ptr<io::ByteArrayInputStream> image = fetchWhole(cache, img);
            raw->sheets.emplace_back(description, image);
        }
        for (const auto& [name, files] : catalog.fonts) {
            lang::Ptr<io::ByteArrayInputStream> data = fetchWhole(cache, files.first);
            lang::Ptr<io::ByteArrayInputStream> image = fetchWhole(cache, files.second);
            raw->fonts[name] = {data, image};
        }
        raw->items = std::move(catalog.items);
        raw->config = catalog.config;

        lang::MutexLock handOver(self->handOverMutex);
        // Replaces a set that no update has picked up yet, so the newest finished load is the one
        // shown.
        self->pendingAssets = raw;
        // Reached only after every fetch has succeeded. A failed load jumps past this and leaves
        // the older files for the next start.
        cache.removeUnused();
    } catch (const std::exception& e) {
        // The assets already showing are untouched by a failed load.
        SHELF_LOG(lang::log::LEVEL_WARNING, "Unable to download assets: %s", e.what());
        lang::analytics::log("QuilmShelfError", {{"Reason", "Unable to download data"}});
    }
}

bool QuilmShelf::Impl::createAssets() {
    // Returns true only on the call that builds a new set, which update takes as the sign to ask
    // for install states again.
    lang::MutexLock handOver(handOverMutex);
    if (!pendingAssets) return false;
    auto fail = [this](const char* reason) {
        SHELF_LOG(lang::log::LEVEL_WARNING, "Unable to create assets: %s", reason);
        // The earlier set was given up when building began, so after a failure the shelf has no
        // assets and draws nothing until another load succeeds.
        assets = nullptr;
        pendingAssets = nullptr;
        lang::analytics::log("QuilmShelfError", {{"Reason", "Unable to create assets"}});
        return false;
    };
    try {
        // Stored in the member before it is complete, because findSprite searches assets and the
        // checks below rely on it.
        assets = new Assets();
        for (const RawAssetsData::Streams& sheet : pendingAssets->sheets) {
            game::SheetLoaderJSON loader;
            assets->sheets.push_back(loader.loadSheetFromStream(context, *sheet.first, *sheet.second));
        }
        for (const auto& [name, font] : pendingAssets->fonts)
            assets->fonts[name] = new game::BitmapFont(context, *font.first, *font.second);

        const CommonConfig& c = pendingAssets->config;
        // These seven must be in some sheet. The decorations are not checked, since render accepts
        // having none.
        for (const std::string* name : {&c.background, &c.handle, &c.overlayNotificationBubble, &c.overlayDownloadIcon,
                                        &c.overlayUpdateIcon, &c.pageDot, &c.pageDotSelected}) {
            if (!findSprite(*name, true)) throw lang::Exception("Missing common UI element");
        }
        // Pages, scale and the handle's taps divide by these sizes.
        for (const std::string* name : {&c.background, &c.handle}) {
            const game::Sprite* sprite = findSprite(*name, true);
            if (sprite->getWidth() <= 0 || sprite->getHeight() <= 0)
                throw lang::Exception(lang::Format("Empty common UI element: {0}", *name));
        }
        if (!assets->fonts.count(c.overlayNotificationFont))
            throw lang::Exception(lang::Format("Missing font: {0}", c.overlayNotificationFont));

        for (const Item& item : pendingAssets->items) {
            // Only the icon for a current game is required; the other two are looked up when
            // drawn. If no item passes, the set still counts as built, but with no items nothing
            // is laid out or drawn.
            if (findSprite(item.icon, true)) {
                assets->items.push_back(item);
            } else {
                SHELF_LOG(lang::log::LEVEL_WARNING, "Missing icon for '%s': %s", item.name.c_str(), item.icon.c_str());
            }
        }
        assets->config = c;
        pendingAssets = nullptr;
        SHELF_LOG(lang::log::LEVEL_INFO, "Showing %zu games", assets->items.size());
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown error");
    }
}

game::Sprite* QuilmShelf::Impl::findSprite(const std::string& name, bool warn) const {
    if (assets) {
        // Callers look a sprite up again each time they run and do not keep the pointer, since
        // createAssets may replace the sheets between frames.
        for (const lang::Ptr<game::SpriteSheet>& sheet : assets->sheets) {
            if (game::Sprite* sprite = sheet->findSprite(name)) return sprite;
        }
    }
    if (warn) SHELF_LOG(lang::log::LEVEL_ERROR, "Can not find sprite %s", name.c_str());
    return nullptr;
}

// ---- the frame ----

void QuilmShelf::Impl::update(float dt) {
    // While not allowed the panel stands still and a finished load waits in pendingAssets; a load
    // already running goes on.
    if (allowed) {
        if (!adsManager) {
            bool available = false;
            try {
                available = m_options.adsAvailable && m_options.adsAvailable(identity);
            } catch (...) {
            }
            if (available && m_options.createAdsManager) {
                try {
                    adsManager = m_options.createAdsManager(identity);
                    if (adsManager) adsManager->addPlacement(PLACEMENT, this);
                } catch (...) {
                    // A manager that could not be made is asked for again; one
                    // whose placement failed stays without it.
                }
            }
        }

        if (adsManager && !impressionDue.empty()) {
            // Taken out of the member first, so the same impression is not sent again at the next
            // update.
            const std::string placement = std::move(impressionDue);
            impressionDue.clear();
            try {
                // Hidden at once, because the shelf draws the content itself and its onShow and
                // onHide do nothing; the pair serves to count the impression.
                adsManager->show(placement);
                adsManager->hide(placement);
            } catch (...) {
                // An impression that could not be sent is not tried again.
            }
        }

        const bool created = createAssets();
        // A later catalog swaps the assets in place: the state and the panel's position stay, and
        // the handle does not slide in again.
        if (created && state == STATE_NONE) enterState(STATE_APPEARING);

        if (assets && !assets->items.empty()) {
            if (created) {
                // New items carry no answer from the system yet, so the bubble and the visible
                // event wait for one.
                statesKnown = false;
                updateItems();
                visibleDue = true;
            } else {
                if (state == STATE_OPEN) {
                    // The timer runs only while the panel is open and keeps its value when it
                    // closes, so closing and reopening does not start the five seconds afresh.
                    if (itemRefreshTimer >= 5.0f) {
                        updateItems();
                        itemRefreshTimer = 0;
                    }
                    itemRefreshTimer += dt;
                }
                // Being allowed again after a pause counts as becoming visible once more.
                if (!wasAllowed) visibleDue = true;
            }
            if (applyItemStates()) statesKnown = true;
            // Logged only once the states are known, since the event carries the notification
            // count, which is 0 until then.
            if (visibleDue && statesKnown) {
                logVisible();
                visibleDue = false;
            }
            // Layout goes before input, so that a tap is tested against the icon positions of this
            // frame.
            updateLayout(dt);
            updateInput(dt);
        }
    }
    wasAllowed = allowed;
}

int QuilmShelf::Impl::notificationCount() const {
    // No bubble until the system has answered which games are installed.
    if (!assets || !statesKnown) return 0;
    // Outdated games count as well as missing ones: states 2, 1 and 0 give a count of 2.
    return static_cast<int>(std::count_if(assets->items.begin(), assets->items.end(),
                                          [](const Item& item) { return item.installState != 2; }));
}

void QuilmShelf::Impl::logVisible() const {
    lang::analytics::log("QuilmShelfVisible", {{"Notification count", std::to_string(notificationCount())}});
}

void QuilmShelf::Impl::enterState(State next) {
    // Set before the event, so that a listener asking the shelf sees the new state. The test below
    // reads the member again, as a listener may have changed it.
    state = next;
    lang::event::call(STATE_CHANGED, next);
    if (state == STATE_APPEARING && assets) {
        // One handle width to the right puts the handle just beyond the screen edge: 80 units
        // wide, it normally covers -80 to -1 and now starts at 0.
        if (const game::Sprite* handle = findSprite(assets->config.handle, true))
            panelX = static_cast<float>(handle->getWidth());
    }
}

void QuilmShelf::Impl::updateItems() {
    if (!assets) return;
    std::vector<InstalledGames::Game> games;
    games.reserve(assets->items.size());
    // The order of launch id and version must match the key in applyItemStates, or no answer would
    // be found.
    for (const Item& item : assets->items) games.emplace_back(item.launchId, item.latestVersion);
    try {
        // Returns without waiting; the answers come back through applyItemStates.
        installed->request(std::move(games), now());
    } catch (const std::exception& e) {
        SHELF_LOG(lang::log::LEVEL_WARNING, "Could not ask which games are installed: %s", e.what());
    }
}

bool QuilmShelf::Impl::applyItemStates() {
    InstalledGames::States states;
    if (!assets || !installed->take(states)) return false;
    for (Item& item : assets->items) {
        // Matched by scheme and version, so answers asked for an earlier catalog touch only items
        // that still have the same pair. The others keep their state.
        auto answer = states.find({item.launchId, item.latestVersion});
        if (answer != states.end()) item.installState = answer->second;
    }
    return true;
}

// ---- layout and animation ----

void QuilmShelf::Impl::updateLayout(float dt) {
    // Runs in every state, even when the layout below is skipped. In the appearing and closed
    // states the icons are neither drawn nor tapped, so their positions are not needed.
    animate(dt);
    if (state == STATE_APPEARING || state == STATE_CLOSED || !assets) return;
    const CommonConfig& c = assets->config;
    const game::Sprite* bg = findSprite(c.background, true);
    if (!bg) return;
    // The largest width and height over the sprites form one cell size for the whole grid;
    // INT32_MIN marks that none was found.
    int maxW = INT32_MIN, maxH = INT32_MIN;
    for (const Item& item : assets->items) {
        for (const std::string* name : {&item.icon, &item.iconNotInstalled}) {
            if (const game::Sprite* s = findSprite(*name, true)) {
                maxW = std::max(maxW, s->getWidth());
                maxH = std::max(maxH, s->getHeight());
            }
        }
    }
    if (maxW == INT32_MIN) return;  // no icon at all
    const int bgW = bg->getWidth(), bgH = bg->getHeight();
    // Both icon counts must be positive, as they are divisors here and below. A background 1000
    // wide with 4 icons of 200 to a row leaves 200 for 5 gaps, so 40 each; the remainder of the
    // division is dropped.
    const int gapX = (bgW - c.iconsPerRow * maxW) / (c.iconsPerRow + 1);
    const int gapY = (bgH - c.iconsPerColumn * maxH) / (c.iconsPerColumn + 1);
    // Columns count across pages, so a long catalog needs 64 bits here.
    int64_t col = 0, row = 0;
    int32_t page = 0;
    for (Item& item : assets->items) {
        const game::Sprite* icon = findSprite(item.icon, true);
        const int64_t w = icon ? icon->getWidth() : 0, h = icon ? icon->getHeight() : 0;
        // Set before the item is counted, so a catalog that exactly fills its last page does not
        // add an empty one. With the numbers above, column 0 gives 40 - 200 + 100 + 200 = 140, the
        // middle of the first cell. With 2 rows to a page, page 1 starts at column 4 and gives
        // 1140, one panel width further.
        lastPage = page;
        // Panel units from the background's top-left corner, as the input
        // reads them, whatever the background's pivot.
        item.x = static_cast<float>((col + 1 + page) * gapX + (col - 1) * maxW + maxW / 2 + w) + scrollOffset + scrollX;
        // With a height of 600, 2 rows and icons of 200, gapY is 66: row 0 lands at 166, and row 1
        // at 366 plus 66 times rowSpacing, which therefore stretches only the gaps between rows.
        item.y = static_cast<float>(gapY + (row - 1) * maxH + maxH / 2 + h) +
                 static_cast<float>(row * gapY) * c.rowSpacing;
        // At the end of a row either the page is full, and the column runs on into the next page,
        // or the column goes back to the first one of this page: with 4 to a row, column 7 goes
        // back to 4.
        if ((col + 1) % c.iconsPerRow == 0) {
            ++row;
            if (row % c.iconsPerColumn == 0) {
                ++page;
                row = 0;
                ++col;
            } else {
                col -= col % c.iconsPerRow;
            }
        } else {
            ++col;
        }
    }
}

void QuilmShelf::Impl::animate(float dt) {
    if (!assets) return;
    const CommonConfig& c = assets->config;
    const game::Sprite* bg = findSprite(c.background, true);
    const game::Sprite* handle = findSprite(c.handle, true);
    if (!bg || !handle) return;
    const float bgW = static_cast<float>(bg->getWidth());
    // panelX is 0 when closed and minus the background's width when open; it is above 0 only while
    // the handle appears.
    switch (state) {
        case STATE_APPEARING:
            // Four handle widths a second over a distance of one: the handle is in place after a
            // quarter of a second.
            panelX -= 4.0f * static_cast<float>(handle->getWidth()) * dt;
            if (panelX <= 0) {
                panelX = 0;
                if (state != STATE_CLOSED) enterState(STATE_CLOSED);
            }
            break;
        case STATE_CLOSING:
            // The speed follows the root of the distance left, so the panel slows towards its end
            // and needs about transitionCollapseTime for the full width. With a width of 1000 and
            // 0.5 seconds it starts at 4001 units a second and has 2001 with 250 left. The added 1
            // keeps it moving when the root is near zero.
            panelX += (1.0f + (2.0f / c.transitionCollapseTime) * std::sqrt(bgW * std::max(0.0f, -panelX))) * dt;
            if (panelX >= 0) {
                panelX = 0;
                enterState(STATE_CLOSED);
                lang::analytics::log("QuilmShelfClosed", {});
            }
            break;
        case STATE_OPENING:
            // The same curve mirrored: here the distance left is panelX + bgW.
            panelX -= (1.0f + (2.0f / c.transitionExpandTime) * std::sqrt(bgW * std::max(0.0f, panelX + bgW))) * dt;
            if (panelX <= -bgW) {
                panelX = -bgW;
                enterState(STATE_OPEN);
                lang::analytics::log("QuilmShelfOpened", {});
            }
            break;
        case STATE_OPEN:
            // Covers a share of the remaining way in each frame: with a strength of 10 and a dt of
            // 0.016, 16 per cent of it.
            scrollX += c.pageSpringStrength * dt * (scrollTarget - scrollX);
            break;
        default:
            break;
    }
}

// ---- input ----

float QuilmShelf::Impl::flingSpeed() const {
    if (samples.size() < 2) return 0;
    const InputSample& oldest = samples.front();
    const InputSample& newest = samples.back();
    const int64_t dt = newest.time - oldest.time;
    if (dt <= 0) return 0;  // one millisecond tells no speed
    // Positive means towards the left, the opening direction. The value is 1.5 times the speed in
    // screen pixels a second: 60 pixels to the left in 90 ms give 1000.
    return -1500.0f * static_cast<float>(newest.x - oldest.x) / static_cast<float>(dt);
}

// x and y are in panel units. The right and bottom edges are left out, so two icons that touch do
// not both claim the shared line.
bool QuilmShelf::Impl::inIcon(const Item& item, const game::Sprite& icon, int x, int y) const {
    const float left = item.x - static_cast<float>(icon.getPivotX());
    const float top = item.y - static_cast<float>(icon.getPivotY());
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return left <= fx && fx < left + static_cast<float>(icon.getWidth()) && top <= fy &&
           fy < top + static_cast<float>(icon.getHeight());
}

void QuilmShelf::Impl::updateInput(float /*dt*/) {
    // Returning here leaves wasPressed and backRequested as they are, so a release in the meantime
    // is still handled by the next run that passes this line.
    if (storeShown || !inputCapturing || !assets) return;
    const CommonConfig& c = assets->config;
    const game::Sprite* bgSprite = findSprite(c.background, true);
    const game::Sprite* handleSprite = findSprite(c.handle, true);
    if (!bgSprite || !handleSprite) return;
    const int bgWi = bgSprite->getWidth(), bgHi = bgSprite->getHeight();
    const int handleW = handleSprite->getWidth(), handleH = handleSprite->getHeight();
    const float bgW = static_cast<float>(bgWi);
    const float screenWidth = static_cast<float>(context->getWidth());

    // From screen pixels to panel units: the panel hangs off the right edge, so the screen width
    // goes first, then the scale, then the panel's shift. With a width of 2000, a scale of 2 and
    // panelX at -500, a touch at 1200 becomes 100. p0 uses the panel's position at the press, p1
    // the present one.
    const int p0x = toInt((static_cast<float>(pressX) - screenWidth) / scale - pressPanelX);
    const int p0y = toInt((static_cast<float>(pressY) - pressPanelY) / scale);
    const InputSample newest = samples.empty() ? InputSample{pressX, pressY, 0} : samples.back();
    const int p1x = toInt((static_cast<float>(newest.x) - screenWidth) / scale - panelX);
    const int p1y = toInt((static_cast<float>(newest.y) - panelY) / scale);
    // The scroll position of the last page, which is the lower limit; the first page is at 0.
    const float lastX = -static_cast<float>(lastPage) * bgW;

    // The first frame of a press only records where the panel stood. p0x still rests on the
    // previous press here, so it must not be used in this branch.
    if (pressed && !wasPressed) {
        scrollOffset = 0;
        scrollOffsetMax = 0;
        pressPanelX = panelX;
        pressPanelY = panelY;
        handleDragMax = 0;
    } else if (pressed && wasPressed) {
        // The handle lies just left of the panel's origin. It can be caught in any state, also
        // while the panel is still sliding.
        const bool onHandle = -handleW <= p0x && p0x <= -1 && 0 <= p0y && p0y < handleH;
        if (state == STATE_DRAGGING || onHandle) {
            // Measured from the press, not added up frame by frame, and held between fully open
            // and closed.
            panelX = std::clamp(pressPanelX + static_cast<float>(newest.x - pressX) / scale, -bgW, 0.0f);
            // The greatest distance counts, so dragging away and back is not taken for a tap.
            handleDragMax = std::max(handleDragMax, std::fabs(panelX - pressPanelX));
            if (state != STATE_DRAGGING) enterState(STATE_DRAGGING);
        } else if (state == STATE_OPEN && p0x >= 0 && 0 <= p0y && p0y < bgHi) {
            const float dx = static_cast<float>(newest.x - pressX) / scale;
            const float f = c.firstLastPageDrag;
            // Beyond the first or last page only the factor f of the excess is followed. At scroll
            // 0 with f at 0.3, a pull of 100 shows 30; from -900 with the last page at -1000, a
            // pull of -200 ends at -1030.
            if (scrollX + dx > 0)
                scrollOffset = dx * f + scrollX * (f - 1);
            else if (scrollX + dx < lastX)
                scrollOffset = dx * f + (1 - f) * (lastX - scrollX);
            else
                scrollOffset = dx;
            scrollOffsetMax = std::max(scrollOffsetMax, std::fabs(scrollOffset));
        }
    } else if (!pressed && wasPressed) {
        // Folded into the scroll position before it is reset below, so the icons stay where the
        // finger left them and the spring goes on from there.
        scrollX += scrollOffset;
        if (state == STATE_DRAGGING) {
            const float v = flingSpeed();
            // A fling decides first. Then a move of less than a fifth of the handle is a tap,
            // which closes a panel more than half out and opens it otherwise. A longer drag needs
            // an eighth of the width: with a width of 800, one begun near the closed position
            // opens past -100, and one begun further out closes unless it ends beyond -700.
            if (v < -bgW)
                enterState(STATE_CLOSING);
            else if (v > bgW)
                enterState(STATE_OPENING);
            else if (handleDragMax < static_cast<float>(handleW / 5))
                enterState(panelX < -static_cast<float>(bgWi / 2) ? STATE_CLOSING : STATE_OPENING);
            else if (pressPanelX > -static_cast<float>(handleW))
                enterState(panelX < -static_cast<float>(bgWi / 8) ? STATE_OPENING : STATE_CLOSING);
            else
                enterState(panelX < -bgW + static_cast<float>(bgWi / 8) ? STATE_OPENING : STATE_CLOSING);
        } else if (state == STATE_OPEN) {
            // A press that began outside the panel closes it, wherever it was released.
            if (p0x < 0 || p0y < 0 || p0x >= bgWi || p0y >= bgHi) {
                enterState(STATE_CLOSING);
            } else {
                // Rounds to the nearest page start. With a width of 1000, -400 gives 0 and -600
                // gives -1000.
                auto pageOf = [bgW](float s) { return bgW * std::trunc((s - bgW / 2) / bgW); };
                const float target = std::clamp(pageOf(scrollX), lastX, 0.0f);
                // Without this gesture's offset, this is the page the gesture started from.
                const float before = pageOf(scrollX - scrollOffset);
                if (target != before) {
                    // More than about half a page turns the page by distance alone. Less than that
                    // needs a fling and over 3 per cent of the width; at or below 3 per cent the
                    // gesture is a tap. For a width of 1000 the tap limit is 30 units.
                    scrollTarget = target;
                } else if (scrollOffsetMax > 0.03f * bgW) {
                    const float v = flingSpeed();
                    if (v > bgW)
                        scrollTarget = std::clamp(before - bgW, lastX, 0.0f);
                    else if (v < -bgW)
                        scrollTarget = std::clamp(before + bgW, lastX, 0.0f);
                } else {
                    // A tap: copies, since launching may reach back into the shelf.
                    std::vector<Item> hit;
                    // Both the press and the last sample must lie in the same icon, so sliding off
                    // an icon cancels the tap. The area is that of the current-game icon, even
                    // when another sprite is shown.
                    for (const Item& item : assets->items) {
                        const game::Sprite* icon = findSprite(item.icon, true);
                        if (icon && inIcon(item, *icon, p0x, p0y) && inIcon(item, *icon, p1x, p1y))
                            hit.push_back(item);
                    }
                    for (const Item& item : hit) activate(item);
                }
            }
        }
        scrollOffset = 0;
        // Without samples render highlights no icon.
        samples.clear();
    }

    wasPressed = pressed;
    // Handled last, so back wins over what a release in the same frame decided.
    if (backRequested) {
        if (state != STATE_CLOSING) enterState(STATE_CLOSING);
        backRequested = false;
    }
}

void QuilmShelf::Impl::activate(const Item& item) {
    // A store page or a game opened from here may change what is installed.
    installed->forget();
    // Stays false when a call below throws, and is still reported to onActivated at the end.
    bool opened = false;
    try {
        pf::Launcher launcher;
        if (item.installState == 2) {
            opened = launcher.openProgram(item.launchId);
            // The click is tracked whatever openProgram returned, but not when it threw.
            if (adsManager) adsManager->trackEvent(PLACEMENT, ShelfAdsManager::EVENT_CLICK, item.launchId);
            lang::analytics::log("QuilmShelfGameLaunched", {{"Launch ID", item.launchId}});
        } else if (item.installState == 0 || item.installState == 1) {
            // On iOS the store page opens through the system's store launcher; elsewhere storeId
            // goes to openURL, so there it has to be an address the system can open.
            if (pf::AppStoreLauncher::isSupported() && pf::DeviceInfo().getOSName() == "iOS")
                opened = pf::AppStoreLauncher::launchAppStore(item.storeId, pf::AppStoreLauncher::STORE_URL, false,
                                                              nullptr);
            else
                opened = launcher.openURL(item.storeId);
            if (adsManager) adsManager->trackEvent(PLACEMENT, ShelfAdsManager::EVENT_CLICK, item.storeLinkId);
            lang::analytics::log(item.installState == 0 ? "QuilmShelfGameInstalled" : "QuilmShelfGameUpdated",
                                 {{"Store ID", item.storeId}});
        }
    } catch (const std::exception& e) {
        SHELF_LOG(lang::log::LEVEL_WARNING, "Could not open '%s': %s", item.name.c_str(), e.what());
    }
    // Outside the try block: an exception from the game's callback goes up to the caller of
    // update.
    if ((item.installState == 0 || item.installState == 1 || item.installState == 2) && m_options.onActivated)
        m_options.onActivated(item.name, opened);
}

// ---- drawing ----

void QuilmShelf::Impl::render() {
    if (!allowed || !assets || assets->items.empty() || state == STATE_NONE) return;
    const CommonConfig& c = assets->config;
    const game::Sprite* bg = findSprite(c.background, true);
    const game::Sprite* handle = findSprite(c.handle, true);
    if (!bg || !handle) return;

    // saved is a copy, while rs refers to the context's own state, so writes to it take effect at
    // once. Any return after this point must put saved back, or the game would draw with the
    // shelf's offset and scale.
    const gr::Context::RenderState saved = context->getRenderState();
    gr::Context::RenderState& rs = context->getRenderState();
    // The shelf is drawn whole whatever see-through state the game left.
    rs.alpha = 1.0f;
    rs.saturation = 1.0f;
    const float bgW = static_cast<float>(bg->getWidth()), bgH = static_cast<float>(bg->getHeight());
    const int sw = context->getWidth(), sh = context->getHeight();
    const float screenW = static_cast<float>(sw), screenH = static_cast<float>(sh);

    if (capturesInput(state)) {
        // The dimming covers the whole screen, so it is drawn in plain pixels before the panel's
        // offset is set.
        rs.x = rs.y = 0;
        rs.scaleX = rs.scaleY = 1;
        // The dimming follows the panel: at -400 of a width of 800 it has half its alpha, fully
        // open all of it.
        const gr::Color dim = c.backgroundDimmingColor * gr::Color(1, 1, 1, panelX / -bgW);
        if (dim.a > 0) context->fillRect(dim.toARGB(), 0, 0, sw, sh, 0);
    }

    // Fits the panel to its share of the screen height: 1000 pixels with a factor of 0.8 and a
    // background 400 high give a scale of 2.
    const float newScale = screenH * c.backgroundHeightFactor / bgH;
    // Written as a negated test so that NaN is caught too.
    if (!(newScale > 0) || !std::isfinite(newScale)) {
        // A screen without height: nothing to place the panel on.
        context->setRenderState(saved);
        return;
    }
    // Kept in members from here on, because updateInput converts touches with them.
    scale = newScale;
    // Splits the free height by the ratio of above to below: with 200 pixels free, a ratio of 1
    // leaves 100 above and a ratio of 3 leaves 150. The result is in pixels, so rs.y divides it by
    // the scale.
    panelY = (screenH - screenH * c.backgroundHeightFactor) / (1.0f / c.backgroundTopBottomMarginRatio + 1.0f);
    rs.x = screenW / scale + panelX;
    rs.y = panelY / scale;
    rs.scaleX = rs.scaleY = scale;

    handle->draw(context, 0, 0, kPivot);
    const int count = notificationCount();
    if (count > 0) {
        if (const game::Sprite* bubble = findSprite(c.overlayNotificationBubble, true)) {
            bubble->draw(context, 0, 0, kPivot);
            auto font = assets->fonts.find(c.overlayNotificationFont);
            if (font != assets->fonts.end())
                font->second->drawString(
                    context, std::to_string(count),
                    static_cast<float>(bubble->getWidth() / 2 - bubble->getPivotX()),
                    static_cast<float>(bubble->getHeight() / 2 - bubble->getPivotY()),
                    game::Anchor{game::Anchor::VCENTER, game::Anchor::HCENTER});
        }
    }

    if (capturesInput(state)) {
        // Its top-left corner on the panel's origin: the input and the
        // layout take the panel as [0, bgW) x [0, bgH) from there.
        bg->draw(context, static_cast<float>(bg->getPivotX()), static_cast<float>(bg->getPivotY()), kPivot);

        const gr::Rect savedClip = rs.clip;
        // In screen pixels, from the panel's left edge: icons of a page scrolled out to the left
        // must not show beside the panel.
        rs.clip = gr::Rect(toInt(screenW + panelX * scale), 0, sw, sh);
        const float screenWidth = screenW;
        // The offset is added because the icons have moved with the finger since the press; the
        // pressed point moves along with its icon.
        const int p0x = toInt((static_cast<float>(pressX) - screenWidth) / scale - pressPanelX + scrollOffset);
        const int p0y = toInt((static_cast<float>(pressY) - pressPanelY) / scale);
        int p1x = 0, p1y = 0;
        if (!samples.empty()) {
            p1x = toInt((static_cast<float>(samples.back().x) - screenWidth) / scale - panelX);
            p1y = toInt((static_cast<float>(samples.back().y) - panelY) / scale);
        }
        for (const Item& item : assets->items) {
            const game::Sprite* icon = findSprite(item.icon, true);
            if (!icon) continue;
            const float w = static_cast<float>(icon->getWidth()), h = static_cast<float>(icon->getHeight());
            const math::float2 corners[4] = {math::float2(0, 0), math::float2(w, 0), math::float2(0, h),
                                             math::float2(w, h)};
            game::Transform t;
            t(0, 0) = scale;
            t(1, 1) = scale;
            // The icon's top-left corner in pixels, with the panel's own offset included: a scale
            // of 2, rs.x at 500, item.x at 140 and a pivot of 100 give 1080.
            t(0, 3) = scale * (rs.x + item.x - static_cast<float>(icon->getPivotX()));
            t(1, 3) = scale * (rs.y + item.y - static_cast<float>(icon->getPivotY()));
            // w is the icon's width here, whereas updateInput measures a tap against the panel's
            // width, so the highlight ends after a shorter scroll than the tap does.
            const bool highlighted = pressed && !samples.empty() && scrollOffsetMax <= 0.03f * w &&
                                     inIcon(item, *icon, p0x, p0y) && inIcon(item, *icon, p1x, p1y);
            // The halving colours go only with the modulating effect: the
            // plain sprite effect multiplies by them too.
            gr::Shader* effect = highlighted ? pressedEffect.get() : nullptr;
            const math::float4* colours = effect ? vertexColors() : nullptr;
            const game::Sprite* face = nullptr;
            const game::Sprite* overlay = nullptr;
            // A missing face sprite leaves the game undrawn, overlay included, though its place
            // can still be tapped.
            switch (item.installState) {
                case 2:
                    face = icon;
                    break;
                case 1:
                    face = findSprite(item.iconUpdate, true);
                    overlay = findSprite(c.overlayUpdateIcon, true);
                    break;
                case 0:
                    face = findSprite(item.iconNotInstalled, true);
                    overlay = findSprite(c.overlayDownloadIcon, true);
                    break;
                default:
                    break;
            }
            if (face) face->drawTransformed(context, t, corners, effect, colours);
            if (face && overlay) overlay->draw(context, item.x, item.y, kPivot);
        }
        rs.clip = savedClip;

        // A single page needs no dots.
        if (lastPage > 0) {
            const game::Sprite* dot = findSprite(c.pageDot, true);
            const game::Sprite* selectedDot = findSprite(c.pageDotSelected, true);
            if (dot && selectedDot) {
                // Rounds as updateInput does, with the sign turned: -1200 at a width of 1000 gives
                // page 1. The live offset is included, so the dot changes during the drag, and the
                // clamp covers pulls beyond the ends.
                const int selected = std::clamp(toInt(-std::trunc((scrollX + scrollOffset - bgW / 2) / bgW)), 0, lastPage);
                const float step = static_cast<float>(dot->getWidth()) * c.pageDotSpacing;
                for (int i = 0; i <= lastPage; ++i) {
                    // Centres the row of dots: 3 pages with a step of 40 on a width of 1000 start
                    // at 440, 480 and 520.
                    const float x = (bgW - static_cast<float>(lastPage + 1) * step) / 2 + static_cast<float>(i) * step;
                    (i == selected ? selectedDot : dot)->draw(context, x, 0, kPivot);
                }
            }
        }

        // Numbers start at 1 and must have no gap, since the first missing one ends the loop; that
        // miss is expected, so it is not logged.
        for (int n = 1;; ++n) {
            const game::Sprite* decoration = findSprite(c.decorationBase + std::to_string(n), false);
            if (!decoration) break;
            decoration->draw(context, 0, 0, kPivot);
        }

        // A pale veil over the whole screen while the store page is up, the time in which
        // updateInput ignores touches.
        if (storeShown) {
            rs.x = rs.y = 0;
            rs.scaleX = rs.scaleY = 1;
            context->fillRect(0x7FFFFFFFu, 0, 0, sw, sh, 0);
        }
    }
    context->setRenderState(saved);
}

// ---- roles ----

void QuilmShelf::Impl::onStoreFailed() {
    // Gives input back to the panel when no store page came up.
    storeShown = false;
}

void QuilmShelf::Impl::onStoreShown() {
    storeShown = true;
}

void QuilmShelf::Impl::onStoreClosed() {
    storeShown = false;
}

bool QuilmShelf::Impl::onRenderableReady(const std::string& placement, const Renderable& renderable) {
    // The ad is ready only once this returns: a show now would be refused,
    // so its impression is counted at the next update.
    impressionDue = placement;
    // The load holds its own reference, so the shelf outlives it. The true below is returned
    // without waiting for the load, whose failure shows only in the log and the analytics.
    startLoad(lang::Ptr<Impl>(this), inMemory(renderable.content));
    return true;
}

void QuilmShelf::Impl::onShow(const std::string& /*placement*/) {}

void QuilmShelf::Impl::onHide(const std::string& /*placement*/) {}

}  // namespace quilmshelf
