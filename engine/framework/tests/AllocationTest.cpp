/*
 * Checks that a warmed-up main loop runs frames without calling operator new, by reading the
 * program-wide allocation counter before and after 1000 turns. The host, its application and the
 * optional UPDATE listeners are built first, and twenty turns run before the count begins. The
 * second test shows that the counter does move, without which a result of zero would prove
 * nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/framework/Events.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/tests/FakeGame.h"
#include "testing/AllocationCounter.h"

// Every allocation through operator new in this test program is counted
// (testing/counting/).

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
        // The factory hands the application out through the captured pointer, so it must have run
        // before app->frames is read below.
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
        const long allocations = testing_support::allocationCount();
        for (int i = 0; i < 1000; ++i) host.getMainLoop().turn(false);
        // Taken before the EXPECT lines, so that whatever they allocate is not counted.
        const long made = testing_support::allocationCount() - allocations;
        EXPECT_EQ(app->frames - before, 1000);
        EXPECT_EQ(made, 0) << "with " << listeners << " UPDATE listeners";
        if (listeners) {
            EXPECT_GT(seen, 0.0f);
        }
    }
}

TEST(AllocationTest, TheCounterSeesAllocations) {
    const long before = testing_support::allocationCount();
    // Kept through a volatile pointer, so the compiler cannot leave the pair out.
    static std::vector<int>* volatile kept;
    kept = new std::vector<int>(100);
    delete kept;
    // At least two: the vector object itself and its array of 100 ints.
    EXPECT_GE(testing_support::allocationCount() - before, 2);
}

}  // namespace
