#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/framework/Events.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/tests/FakeGame.h"

// Every allocation through operator new in this test program is counted.
// The replaced operator new hands out malloc'ed memory, so free is the match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return ::operator new(size, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// An application that does nothing but present its frame.
class IdleApp : public framework::App {
public:
    explicit IdleApp(framework::OSInterface* os) : App(os, "") {}
    void update(float, gr::Context*) override {
        ++frames;
        framework::Host::presentCallback();
    }
    int frames = 0;
};

TEST(AllocationTest, AFrameOfAnIdleApplicationAllocatesNothing) {
    for (int listeners : {0, 10}) {
        testing_support::TempDir dir;
        framework::Game game;
        game.configure = [](framework::App::Configuration& c) { c.renderer = {gr::Context::PLATFORM_GLES2}; };
        IdleApp* app = nullptr;
        game.createApp = [&app](framework::OSInterface* os, gr::Context*) { return app = new IdleApp(os); };
        framework::Host host(fakegame::testOptions(dir), game);
        host.finishLaunching();
        host.becomeActive();
        float seen = 0;
        std::vector<lang::Ptr<lang::event::Link>> links;
        for (int i = 0; i < listeners; ++i)
            links.push_back(lang::event::listen(framework::UPDATE, [&seen](float dt, gr::Context*) { seen += dt; }));
        for (int i = 0; i < 20; ++i) host.getMainLoop().turn(false);  // warm up

        const int before = app->frames;
        const long allocations = g_allocations.load();
        for (int i = 0; i < 1000; ++i) host.getMainLoop().turn(false);
        const long made = g_allocations.load() - allocations;
        EXPECT_EQ(app->frames - before, 1000);
        EXPECT_EQ(made, 0) << "with " << listeners << " UPDATE listeners";
        if (listeners) {
            EXPECT_GT(seen, 0.0f);
        }
    }
}

TEST(AllocationTest, TheCounterSeesAllocations) {
    const long before = g_allocations.load();
    auto* p = new std::vector<int>(100);
    delete p;
    EXPECT_GE(g_allocations.load() - before, 2);
}

}  // namespace
