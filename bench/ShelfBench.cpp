// One frame of the cross-promotion shelf, open, with 30 games on 3 sprite
// sheets and 5 decorations, on a real GLES2 context (SDL offscreen, Mesa
// llvmpipe), two ways:
//   ShelfFrame:      update and render of the shelf (our code): input,
//                    layout, animation, every sprite looked up by name;
//   SpritesDirectly: the outside anchor, the same drawing (dimming, panel,
//                    count, clipped icons and overlays, page dots,
//                    decorations) by hand from pointers found once, with no
//                    shelf logic.
// Each frame ends with a flush and glFinish, so the time is the whole
// frame's. Beside them, the frame that refreshes the installed games and
// the questions it hands to its thread (RefreshFrame, InstalledProbe). Counters: allocations per frame, and the ratio of the shelf's
// time to the anchor's is the price of its logic.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/SideBySide.h"
#include "cloud/shelf/InstalledGames.h"
#include "cloud/shelf/QuilmShelf.h"
#include "cloud/shelf/QuilmShelfImpl.h"
#include "cloud/shelf/tests/ShelfFixture.h"
#include "engine/game/Sprite.h"
#include "engine/game/Transform.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/lang/event/Queue.h"
#include "engine/lang/Thread.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "testing/AllocationCounter.h"
#include "testing/HeadlessGL.h"

namespace {

constexpr int kItems = 30;
constexpr int kW = 320, kH = 240;

struct Scene {
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
    lang::Ptr<quilmshelf::QuilmShelf> shelf;
};

Scene& scene() {
    static Scene s = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        Scene made;
        // The installed-state probe asks the desktop through child processes
        // every five seconds; the frame is measured without them.
        pf::UrlOpener::set(new pf::RecordingUrlOpener());
        made.gl = std::make_unique<testing_support::HeadlessGL>(kW, kH);
        made.context = gr::gles2::GL_Context::create(kW, kH, 0, nullptr);
        made.shelf = new quilmshelf::QuilmShelf(made.context.get(), nullptr);
        while (quilmshelf::QuilmShelf::Impl::loadsRunning() > 0) lang::Thread::sleep(1);
        lang::event::process(0);

        // Three sheets: the panel, the icons, and decorations 2 to 5.
        nlohmann::json common = quilmshelf::fixture::common();
        common["iconsPerRow"] = 3;
        common["iconsPerColumn"] = 2;
        lang::Ptr<quilmshelf::RawAssetsData> raw = quilmshelf::fixture::raw(kItems, common);
        std::vector<quilmshelf::fixture::SheetSprite> decorations;
        for (int n = 2; n <= 5; ++n) decorations.push_back({"deco" + std::to_string(n), 0, n * 2, 40, 2, 0, 0, 0xFF00FFFFu});
        raw->sheets.emplace_back(quilmshelf::fixture::stream(quilmshelf::fixture::sheetJson(decorations)),
                                 quilmshelf::fixture::stream(quilmshelf::fixture::sheetPng(40, 12, decorations)));
        quilmshelf::QuilmShelf::Impl& impl = *made.shelf->getImpl();
        impl.pendingAssets = raw;
        made.shelf->setAllowed(true);
        made.shelf->setInputCapturing(true);
        made.shelf->update(0);
        impl.enterState(quilmshelf::QuilmShelf::STATE_OPENING);
        for (int i = 0; i < 300 && impl.state != quilmshelf::QuilmShelf::STATE_OPEN; ++i) {
            made.shelf->update(1.0f / 60);
            made.shelf->render();
        }
        return made;
    }();
    return s;
}

void endFrame(gr::gles2::GL_Context& context) {
    context.flush();
    glFinish();
}

void BM_ShelfFrame(benchmark::State& state) {
    Scene& s = scene();
    long allocations = 0;
    for (auto _ : state) {
        const long before = testing_support::allocationCount();
        s.shelf->update(1.0f / 60);
        s.shelf->render();
        allocations += testing_support::allocationCount() - before;
        endFrame(*s.context);
    }
    state.counters["allocations/frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_ShelfFrame)->Unit(benchmark::kMicrosecond);

void BM_SpritesDirectly(benchmark::State& state) {
    Scene& s = scene();
    quilmshelf::QuilmShelf::Impl& impl = *s.shelf->getImpl();
    const quilmshelf::CommonConfig& c = impl.assets->config;
    const game::Anchor pivot;
    std::vector<const game::Sprite*> panel;
    for (const std::string* name : {&c.handle, &c.overlayNotificationBubble}) panel.push_back(impl.findSprite(*name, false));
    const game::Sprite* bg = impl.findSprite(c.background, false);
    std::vector<const game::Sprite*> decorations;
    for (int n = 1; n <= 5; ++n) decorations.push_back(impl.findSprite(c.decorationBase + std::to_string(n), false));
    std::vector<const game::Sprite*> icons;
    for (const quilmshelf::Item& item : impl.assets->items) icons.push_back(impl.findSprite(item.iconNotInstalled, false));
    const game::Sprite* overlay = impl.findSprite(c.overlayDownloadIcon, false);
    const game::Sprite* dot = impl.findSprite(c.pageDot, false);
    game::IFont* font = impl.assets->fonts.at(c.overlayNotificationFont).get();
    const std::string count = std::to_string(impl.assets->items.size());
    const float scale = impl.scale;
    const uint32_t dim = c.backgroundDimmingColor.toARGB();
    long allocations = 0;
    for (auto _ : state) {
        const long before = testing_support::allocationCount();
        gr::Context::RenderState& rs = s.context->getRenderState();
        const gr::Context::RenderState saved = rs;
        s.context->fillRect(dim, 0, 0, kW, kH, 0);
        rs.x = float(kW) / scale + impl.panelX;
        rs.y = impl.panelY / scale;
        rs.scaleX = rs.scaleY = scale;
        for (const game::Sprite* sprite : panel) sprite->draw(s.context.get(), 0, 0, pivot);
        font->drawString(s.context.get(), count, 0, 0, game::Anchor{game::Anchor::VCENTER, game::Anchor::HCENTER});
        bg->draw(s.context.get(), 0, 0, pivot);
        const gr::Rect clip = rs.clip;
        rs.clip = gr::Rect(kW / 2, 0, kW, kH);
        for (size_t i = 0; i < icons.size(); ++i) {
            const quilmshelf::Item& item = impl.assets->items[i];
            const float w = float(icons[i]->getWidth()), h = float(icons[i]->getHeight());
            const math::float2 corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
            game::Transform t;
            t(0, 0) = t(1, 1) = scale;
            t(0, 3) = scale * (rs.x + item.x - float(icons[i]->getPivotX()));
            t(1, 3) = scale * (rs.y + item.y - float(icons[i]->getPivotY()));
            icons[i]->drawTransformed(s.context.get(), t, corners, nullptr);
            overlay->draw(s.context.get(), item.x, item.y, pivot);
        }
        rs.clip = clip;
        for (int i = 0; i <= impl.lastPage; ++i) dot->draw(s.context.get(), float(i * 4), 0, pivot);
        for (const game::Sprite* sprite : decorations) sprite->draw(s.context.get(), 0, 0, pivot);
        s.context->setRenderState(saved);
        allocations += testing_support::allocationCount() - before;
        endFrame(*s.context);
    }
    state.counters["allocations/frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_SpritesDirectly)->Unit(benchmark::kMicrosecond);

// The frame in which the open shelf refreshes which games are installed,
// with the desktop's opener: the questions go to a thread of their own, so
// the frame pays for starting it only.
void BM_RefreshFrame(benchmark::State& state) {
    Scene& s = scene();
    quilmshelf::QuilmShelf::Impl& impl = *s.shelf->getImpl();
    pf::UrlOpener::set(nullptr);
    for (auto _ : state) {
        impl.itemRefreshTimer = 5.0f;
        s.shelf->update(1.0f / 60);
        s.shelf->render();
        endFrame(*s.context);
    }
    while (quilmshelf::InstalledGames::probesRunning() > 0) lang::Thread::sleep(1);
    pf::UrlOpener::set(new pf::RecordingUrlOpener());
}
BENCHMARK(BM_RefreshFrame)->Unit(benchmark::kMicrosecond);

// The questions themselves for the 30 games, off the frame: asked of the
// desktop (two child processes a game), or answered by the kept answers.
void BM_InstalledProbe(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    pf::UrlOpener::set(nullptr);
    lang::Ptr<quilmshelf::InstalledGames> games(new quilmshelf::InstalledGames());
    std::vector<quilmshelf::InstalledGames::Game> list;
    for (int n = 0; n < kItems; ++n) list.emplace_back("game" + std::to_string(n), "v2");
    quilmshelf::InstalledGames::States states;
    for (auto _ : state) {
        if (!kept) games->forget();
        games->request(list, 0);
        while (!games->take(states)) std::this_thread::yield();
    }
    while (quilmshelf::InstalledGames::probesRunning() > 0) lang::Thread::sleep(1);
    pf::UrlOpener::set(new pf::RecordingUrlOpener());
}
BENCHMARK(BM_InstalledProbe)->ArgName("kept")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kRatios = bench::compare({{"BM_ShelfFrame", "BM_SpritesDirectly", ""}});

}  // namespace

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
