/*
 * Drives a real Host with a fake application and compares what that application is told, in order,
 * with expected lists. Some tests take the steps singly: finishLaunching, becomeActive, then turns
 * of the main loop. Others call run, which goes from launch to teardown and returns the exit code.
 * The application writes into a Record even from its destructor, so the Record is declared before
 * the host and outlives it. The last tests cover the option parser and hostMain, which turns bad
 * options and exceptions into exit codes.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "engine/framework/Events.h"
#include "engine/framework/RenderContext.h"
#include "engine/framework/StdoutLogger.h"
#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/LinuxOSInterface.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/tests/FakeGame.h"
#include "engine/gr/GraphicsException.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/event/Queue.h"

namespace {

using fakegame::FakeApp;
using fakegame::Record;
using framework::Host;
using framework::HostOptions;

// The cast is unchecked: use it only after a launch with a game from makeGame, when the running
// application is known to be a FakeApp.
FakeApp* currentApp() {
    return static_cast<FakeApp*>(framework::App::getInstance());
}

// The record without the per-frame entries.
Record withoutFrames(const Record& r) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The "frame N" entries of gameActingIn do not match and stay in.
    Record out;
    for (const auto& s : r)
        if (s.rfind("update", 0) != 0 && s.rfind("UPDATE", 0) != 0) out.push_back(s);
    return out;
}

// The lower-case entries come from the application, the upper-case ones from an EventRecorder.
// These two lists therefore fit only a test that has a recorder; elsewhere the lower-case half is
// all there is.
const Record kStart = {"activate 1", "ACTIVATE 1", "focus 1", "FOCUS 1"};
const Record kStop = {"activate 0", "ACTIVATE 0", "focus 0", "FOCUS 0"};

Record join(std::initializer_list<Record> parts) {
    Record out;
    for (const Record& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(HostTest, FinishingStepFillsTheConfigurationThenMakesTheApplication) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record));
    host.finishLaunching();
    // A 320x200 window: portrait numbers, landscape orientation, given before configure runs.
    EXPECT_EQ(record, (Record{"configure 200x320 o1", "init"}));
    const auto& config = host.getConfiguration();
    EXPECT_EQ(config.width, 200);
    EXPECT_EQ(config.height, 320);
    EXPECT_EQ(config.orientation, 1);
    ASSERT_NE(host.getView(), nullptr);
    EXPECT_EQ(host.getView()->getSelectedRenderer(), 1);
    // The view has the window's real 320x200, while the configuration above holds the portrait
    // numbers 200x320.
    EXPECT_EQ(host.getView()->getBackingWidth(), 320);
    EXPECT_EQ(host.getView()->getBackingHeight(), 200);
    ASSERT_NE(host.getContext(), nullptr);
    EXPECT_EQ(host.getContext()->getWidth(), 320);  // the context exchanges them for landscape
    EXPECT_EQ(host.getContext()->getHeight(), 200);
    // The application draws through the renderer's OpenGL ES 2 context.
    gr::Context* context = host.getContext()->get();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getPlatformType(), gr::Context::PLATFORM_GLES2);
    EXPECT_EQ(context->getWidth(), 320);
    EXPECT_EQ(context->getOrientation(), gr::Context::ORIENTATION_LANDSCAPE_RIGHT);
    EXPECT_EQ(currentApp()->getContext(), context);
    EXPECT_EQ(currentApp()->getOS(), host.getOS());
    // Each root gets a closing slash that the option did not have, so a file name can be appended
    // directly.
    EXPECT_EQ(io::getAppDataRoot(), dir.file("appdata") + "/");
    EXPECT_EQ(io::getCacheRoot(), dir.file("cache") + "/");
    EXPECT_EQ(io::getBundleRoot(), dir.file("bundle") + "/");
}

TEST(HostTest, AnOrientationTheGameDoesNotAllowIsReplacedByItsFirst) {
    testing_support::TempDir dir;
    Record record;
    // The 320x200 window suggests orientation 1, which is not in this list, so the first entry,
    // portrait, takes its place and the window's sides are exchanged to match.
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record, [](framework::App::Configuration& c) {
                  c.autoOrientations = {gr::Context::ORIENTATION_PORTRAIT, gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN};
              }));
    host.finishLaunching();
    EXPECT_EQ(host.getConfiguration().orientation, 0);
    EXPECT_EQ(host.getView()->getBackingWidth(), 200);  // the window turns portrait
    EXPECT_EQ(host.getView()->getBackingHeight(), 320);
    EXPECT_TRUE(host.isAllowedContextOrientation(2));  // a desktop is no phone
    // Landscape right is what the window started with, but the game's list leaves it out.
    EXPECT_FALSE(host.isAllowedContextOrientation(1));
}

TEST(HostTest, WithNoAllowedOrientationsTheWindowsOwnStays) {
    testing_support::TempDir dir;
    Record record;
    HostOptions options = fakegame::testOptions(dir);
    options.windowWidth = 200;  // a portrait window
    options.windowHeight = 320;
    // An empty list has no first entry to fall back on, so the orientation derived from the window
    // must be kept: 200x320 is portrait, hence 0.
    Host host(options, fakegame::makeGame(&record, [](framework::App::Configuration& c) { c.autoOrientations = {}; }));
    host.finishLaunching();
    EXPECT_EQ(record.front(), "configure 200x320 o0");
    EXPECT_EQ(host.getConfiguration().orientation, 0);
    EXPECT_EQ(host.getView()->getBackingWidth(), 200);
    EXPECT_EQ(host.getView()->getBackingHeight(), 320);
}

TEST(HostTest, WithoutOpenGLES2ThereIsNoContextAndFramesAreSkipped) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir),
              fakegame::makeGame(&record, [](framework::App::Configuration& c) { c.renderer = {gr::Context::PLATFORM_GLES1}; }));
    host.finishLaunching();
    // The launch itself succeeds: the view accepts kind 0, and it is only the render context that
    // is not made.
    EXPECT_EQ(host.getView()->getSelectedRenderer(), 0);
    EXPECT_EQ(host.getContext(), nullptr);
    host.becomeActive();
    for (int i = 0; i < 5; ++i) host.getMainLoop().turn(false);
    // Filtering out the update entries changes nothing, so the five turns made none, even though
    // the host was active.
    EXPECT_EQ(withoutFrames(record), record);
}

TEST(HostTest, NoRendererFailsTheLaunch) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir),
              fakegame::makeGame(&record, [](framework::App::Configuration& c) { c.renderer = {gr::Context::PLATFORM_GL1}; }));
    try {
        host.finishLaunching();
        FAIL() << "launched";
    } catch (const gr::GraphicsException& e) {
        EXPECT_STREQ(e.what(), "No renderer was chosen");
    }
    // The failed launch must not leave an application registered, or the next host in this process
    // would find it.
    EXPECT_EQ(framework::App::getInstance(), nullptr);
}

TEST(HostTest, AURLOpenedBeforeLaunchBuildsTheApplicationFirst) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record));
    // No finishLaunching here: the first URL has to launch the host itself, because an application
    // must exist to receive it. The second finds it running, so "configure" and "init" appear
    // once. For each URL the source is announced before the URL.
    host.openURL("tessel://level/3", "org.example.browser");
    host.openURL("tessel://level/4", "");
    EXPECT_EQ(record, (Record{"configure 200x320 o1", "init", "openURLSource org.example.browser",
                              "openURL tessel://level/3", "openURLSource ", "openURL tessel://level/4"}));
}

TEST(HostTest, MinimiseAndHideResignFocusLossDoesNot) {
    testing_support::TempDir dir;
    Record record;
    fakegame::EventRecorder events(&record);
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record));
    host.finishLaunching();
    // Left in the queue, this event would be handled by the first push below and blur what that
    // push caused.
    host.getMainLoop().turn(false);  // the window's own SHOWN
    host.becomeActive();
    record.clear();
    auto push = [&](Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        // The event has to carry the id of the host's own window to count as its own.
        e.window.windowID = host.getView()->getWindowID();
        SDL_PushEvent(&e);
        // The turn handles the event at once, so each push can be checked before the next.
        host.getMainLoop().turn(false);
    };
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(withoutFrames(record).empty());
    EXPECT_TRUE(host.isActive());
    push(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_FALSE(host.isActive());
    push(SDL_WINDOWEVENT_MINIMIZED);  // already inactive: nothing again
    push(SDL_WINDOWEVENT_RESTORED);
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    push(SDL_WINDOWEVENT_HIDDEN);
    push(SDL_WINDOWEVENT_SHOWN);
    EXPECT_TRUE(host.isActive());
    // Minimise stops and restore starts; hide stops and show starts. The second minimise finds the
    // host inactive already, and neither losing nor gaining focus adds an entry.
    EXPECT_EQ(withoutFrames(record), join({kStop, kStart, kStop, kStart}));
}

TEST(HostTest, FramesRunOnlyWhileActiveAndEachFirstStepIsSmall) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record));
    host.finishLaunching();
    host.becomeActive();
    record.clear();
    for (int i = 0; i < 3; ++i) host.getMainLoop().turn(false);
    host.resignActive();
    // Thirty turns while inactive must leave no update in the record.
    for (int i = 0; i < 30; ++i) host.getMainLoop().turn(false);
    host.becomeActive();
    host.getMainLoop().turn(false);
    // The step is 1/60 of a second, also for the first frame after the break, so the time spent
    // inactive never reaches the application as one large jump.
    EXPECT_EQ(record, join({{"update 0.016667", "update 0.016667", "update 0.016667"}, {"activate 0", "focus 0"},
                            {"activate 1", "focus 1"}, {"update 0.016667"}}));
}

// A game whose application runs `during` in the given frame.
framework::Game gameActingIn(Record* record, int frame, std::function<void(FakeApp&)> during) {
    framework::Game game = fakegame::makeGame(record);
    // Copied out before the member is replaced. The new createApp wraps this copy; calling
    // game.createApp from inside it would mean calling itself.
    auto make = game.createApp;
    game.createApp = [make, frame, during, record](framework::OSInterface* os, gr::Context* c) {
        auto* app = static_cast<FakeApp*>(make(os, c));
        // Silences the fake's own update entries, as the numbered "frame N" entries take their
        // place.
        app->recordUpdates = false;
        // Made anew for each application, so a game used for several runs counts from 1 in each.
        // It is shared because the callback may be copied, and all copies must advance the same
        // count.
        auto frames = std::make_shared<int>(0);
        app->onUpdate = [app, frames, frame, during, record](float) {
            record->push_back("frame " + std::to_string(++*frames));
            // The count is raised before this comparison and so starts at 1, which means that
            // frame 0 never matches and `during` never runs.
            if (*frames == frame) during(*app);
        };
        return app;
    };
    return game;
}

TEST(HostTest, RunEndsAfterTheFramesAskedFor) {
    testing_support::TempDir dir;
    Record record;
    HostOptions options = fakegame::testOptions(dir);
    options.frames = 3;
    Host host(options, gameActingIn(&record, 0, [](FakeApp&) {}));
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(host.getFramesRun(), 3);
    // The run activates the application by itself and, after the last frame, deactivates it before
    // destroying it.
    EXPECT_EQ(record, (Record{"configure 200x320 o1", "init", "activate 1", "focus 1", "frame 1", "frame 2", "frame 3",
                              "activate 0", "focus 0", "~FakeApp"}));
    // The application is gone when run returns, although the host object still exists.
    EXPECT_EQ(framework::App::getInstance(), nullptr);
}

// Says, when it goes, whether the application and the GL context were still there.
struct ReleaseWitness {
    Record* record;
    std::string name;
    ~ReleaseWitness() {
        Host* host = Host::getCurrent();
        // Wants all three: a current host, its render context and a GL context current on this
        // thread. Missing any one is reported as "context 0".
        const bool context = host && host->getContext() && SDL_GL_GetCurrentContext();
        record->push_back(name + " released: app " + (framework::App::getInstance() ? "1" : "0") + ", context " +
                          (context ? "1" : "0"));
    }
};

// Queues a call holding a witness when it goes.
struct QueuesWhenReleased {
    Record* record;
    ~QueuesWhenReleased() {
        // The shared pointer lets the callable be copied while the witness still goes only once,
        // with the last copy. It is built in place, since a temporary would record a release of
        // its own.
        auto witness = std::shared_ptr<ReleaseWitness>(new ReleaseWitness{record, "teardown's call"});
        // The lambda outlives this object, so it takes a copy of the pointer and not `this`.
        Record* r = record;
        lang::event::enqueue(0, [witness, r] { r->push_back("teardown's call ran"); });
    }
};

// No frame runs after the last, so calls still queued then never run; what
// they hold is released at the end of the run, not kept to the process's
// exit: what the last frame queued while the application still exists, what
// its teardown queued after it, both while the GL context exists.
TEST(HostTest, CallsLeftQueuedAtTheEndAreReleasedWhileTheContextExists) {
    testing_support::TempDir dir;
    Record record;
    HostOptions options = fakegame::testOptions(dir);
    options.frames = 2;
    Host host(options, gameActingIn(&record, 2, [&record](FakeApp& app) {
                  // Frame 2 is the last of this run, so neither this call nor the one with delay
                  // 60 gets a turn to run. Both are still queued when the run ends.
                  auto witness = std::shared_ptr<ReleaseWitness>(new ReleaseWitness{&record, "last frame's call"});
                  lang::event::enqueue(0, [witness, &record] { record.push_back("last frame's call ran"); });
                  auto waiting = std::shared_ptr<ReleaseWitness>(new ReleaseWitness{&record, "waiting call"});
                  lang::event::enqueue(60, [waiting, &record] { record.push_back("waiting call ran"); });
                  // Held by the application, so it goes during the application's teardown and
                  // queues one more call at that late moment.
                  app.keep = std::shared_ptr<QueuesWhenReleased>(new QueuesWhenReleased{&record});
              }));
    EXPECT_EQ(host.run(), 0);
    // Two clearings of the queue show here. The first comes before "~FakeApp" and releases both
    // calls of the last frame; the second comes after it for the call made by the teardown, with
    // the GL context still current. No "ran" entry may appear.
    EXPECT_EQ(withoutFrames(record),
              (Record{"configure 200x320 o1", "init", "activate 1", "focus 1", "frame 1", "frame 2", "activate 0",
                      "focus 0", "last frame's call released: app 1, context 1",
                      "waiting call released: app 1, context 1", "~FakeApp",
                      "teardown's call released: app 0, context 1"}));
    EXPECT_EQ(lang::event::detail::queuedCount(), 0u);
}

TEST(HostTest, RequestExitEndsTheRunAfterThatFrameWithItsCode) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir), gameActingIn(&record, 2, [](FakeApp& app) { app.requestExit(7); }));
    EXPECT_EQ(host.run(), 7);
    // The request does not cut the frame short: frame 2 is counted, and no third one starts.
    EXPECT_EQ(host.getFramesRun(), 2);
    EXPECT_EQ(record.back(), "~FakeApp");
}

TEST(HostTest, ClosingTheWindowAndSignalsTakeTheTerminationPath) {
    // Four ways to end a run from outside the application: SDL's quit event, closing this window,
    // SIGTERM and SIGINT. Each is raised in frame 2 and has to end in the same orderly teardown.
    const std::function<void(FakeApp&)> triggers[] = {
        [](FakeApp&) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        },
        [](FakeApp&) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            // The trigger gets no host passed in, so it reaches the window through the current
            // one.
            e.window.windowID = Host::getCurrent()->getView()->getWindowID();
            SDL_PushEvent(&e);
        },
        [](FakeApp&) { raise(SIGTERM); },
        [](FakeApp&) { raise(SIGINT); },
    };
    for (const auto& trigger : triggers) {
        testing_support::TempDir dir;
        Record record;
        Host host(fakegame::testOptions(dir), gameActingIn(&record, 2, trigger));
        EXPECT_EQ(host.run(), 0);
        // The request may be noticed just before or just after the next frame, so the count has an
        // upper bound and no exact value.
        EXPECT_LE(host.getFramesRun(), 3);
        ASSERT_GE(record.size(), 3u);
        // Only the tail is compared because the number of frames before it may differ.
        EXPECT_EQ(Record(record.end() - 3, record.end()), (Record{"activate 0", "focus 0", "~FakeApp"}));
    }
    // The signal handlers are the previous ones again.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(HostTest, AScreenshotThatCannotBeWrittenFailsTheRun) {
    testing_support::TempDir dir;
    Record record;
    HostOptions options = fakegame::testOptions(dir);
    options.frames = 1;
    options.screenshot = dir.file("no-such-folder/shot.png");
    Host host(options, fakegame::makeGame(&record));
    // The frame itself ran; the failed write alone turns the code from 0 into 1.
    EXPECT_EQ(host.run(), 1);
}

TEST(HostTest, ARunThatEndsBeforeItsScreenshotFailsWithoutAFile) {
    struct Case {
        int frames;
        int exitAfter;  // the application asks to exit after this frame (0: never)
        std::string message;
    };
    // The first run has no frames at all, and the second is asked for 5 but leaves after 2.
    // Neither reaches the frame whose picture was wanted, and the message gives both numbers.
    const Case cases[] = {
        {0, 0, "the run ended after 0 of 0 frames"},
        {5, 2, "the run ended after 2 of 5 frames"},
    };
    for (const Case& c : cases) {
        testing_support::TempDir dir;
        Record record;
        HostOptions options = fakegame::testOptions(dir);
        options.frames = c.frames;
        options.screenshot = dir.file("shot.png");
        const int exitAfter = c.exitAfter;
        // The 1000 means never, as no case gets that far. The application asks for code 0, so the
        // 1 expected below can only come from the missing screenshot.
        Host host(options, gameActingIn(&record, exitAfter ? exitAfter : 1000, [](FakeApp& app) { app.requestExit(0); }));
        FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            // Scoped so that the logger is gone before the file is rewound and read.
            framework::StdoutLogger logger(out);
            EXPECT_EQ(host.run(), 1) << c.frames;
        }
        std::string log;
        std::rewind(out);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) log.append(buffer, n);
        std::fclose(out);
        EXPECT_NE(log.find("The screenshot " + dir.file("shot.png") + " was not written: " + c.message),
                  std::string::npos)
            << log;
        EXPECT_FALSE(std::filesystem::exists(dir.file("shot.png")));
    }
}

TEST(HostTest, OrientationAndSizeGoThroughTheContextToTheApplication) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record));
    host.finishLaunching();
    record.clear();
    framework::LinuxOSInterface* os = host.getOS();
    framework::RenderContext* context = host.getContext();
    os->setOrientation(1);  // the context's own: nothing happens
    EXPECT_TRUE(record.empty());
    // The value is stored even when the context has nothing to change.
    EXPECT_EQ(os->getStoredOrientation(), 1);
    // Turning from landscape to portrait changes the size as well, hence two entries, the size
    // first.
    os->setOrientation(0);
    EXPECT_EQ(record, (Record{"resized", "orientationChanged"}));
    EXPECT_EQ(context->getOrientation(), 0);
    EXPECT_EQ(context->getWidth(), 200);  // portrait pixels, not exchanged
    EXPECT_EQ(context->getHeight(), 320);
    record.clear();
    // The other landscape direction, so the size returns to 320x200.
    os->setOrientation(3);
    EXPECT_EQ(context->getWidth(), 320);  // landscape: the context exchanges them
    EXPECT_EQ(context->getHeight(), 200);
    os->resize(320, 200);  // same size: the context keeps it, the app is still told
    EXPECT_EQ(record, (Record{"resized", "orientationChanged", "resized"}));
    EXPECT_EQ(os->getBasePath(), "");
    EXPECT_EQ(os->spareQuery7(), 0);
}

TEST(HostTest, FullScreenMouseCaptureAndThePointerAreTheWindows) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record));
    host.finishLaunching();
    host.becomeActive();
    framework::LinuxOSInterface* os = host.getOS();
    SDL_Window* window = host.getView()->getWindow();
    framework::RenderContext* context = host.getContext();
    framework::GLView* view = host.getView();
    EXPECT_FALSE(os->isInFullScreenMode());
    record.clear();
    // The mode is reported at once, but the new size arrives as a window event, so the context and
    // the application learn of it only in the next turn.
    os->setFullScreenMode(true);
    EXPECT_TRUE(os->isInFullScreenMode());
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    // The window covers the display; its new size reaches the context and the application.
    host.getMainLoop().turn(false);
    EXPECT_EQ(withoutFrames(record), Record{"resized"});
    // Compared with the view and not with fixed numbers, because the size of the display depends
    // on the machine.
    EXPECT_EQ(context->getWidth(), view->getBackingWidth());
    EXPECT_EQ(context->getHeight(), view->getBackingHeight());
    os->setFullScreenMode(false);
    EXPECT_FALSE(os->isInFullScreenMode());
    host.getMainLoop().turn(false);
    EXPECT_EQ(context->getWidth(), 320);  // the landscape window again
    EXPECT_EQ(context->getHeight(), 200);

    EXPECT_FALSE(os->isMouseCaptured());
    EXPECT_TRUE(os->captureMouse(true));
    EXPECT_TRUE(os->isMouseCaptured());
    EXPECT_TRUE(os->captureMouse(false));
    EXPECT_FALSE(os->isMouseCaptured());

    // The pointer moves to the pixel asked for (no button held: no touch).
    host.getMainLoop().turn(false);
    record.clear();
    std::vector<std::pair<int, int>> moves;
    host.getMainLoop().addEventHandler([&](const SDL_Event& e) {
        if (e.type == SDL_MOUSEMOTION) moves.emplace_back(e.motion.x, e.motion.y);
    });
    EXPECT_EQ(os->setMousePosition(30, 40), 1);
    // Moving the pointer only queues a motion event; this turn delivers it to the handler.
    host.getMainLoop().turn(false);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{30, 40}}));
    EXPECT_EQ(withoutFrames(record), Record{});
}

// Two conditions govern the frame loop, being active and not being paused, and it runs only when
// both hold. The steps change them in turn: becoming active while paused does not start it, nor
// does resuming while inactive. Only the last becomeActive, with the pause lifted, does.
TEST(HostTest, PauseKeepsTheLoopStoppedAcrossActivation) {
    testing_support::TempDir dir;
    Record record;
    Host host(fakegame::testOptions(dir), fakegame::makeGame(&record));
    host.finishLaunching();
    host.becomeActive();
    framework::LinuxOSInterface* os = host.getOS();
    record.clear();
    os->pause();
    EXPECT_FALSE(host.getFrameLoop().isRunning());
    host.resignActive();  // paused: nothing more
    host.becomeActive();
    EXPECT_FALSE(host.getFrameLoop().isRunning());
    host.resignActive();
    os->resume();  // inactive: only the flag
    EXPECT_FALSE(os->isPaused());
    EXPECT_FALSE(host.getFrameLoop().isRunning());
    host.becomeActive();
    EXPECT_TRUE(host.getFrameLoop().isRunning());
    // Over a pause, two resignations and two activations the application hears one stop and one
    // start, so stops and starts stay paired.
    EXPECT_EQ(record, (Record{"activate 0", "focus 0", "activate 1", "focus 1"}));
}

TEST(HostOptionsTest, ParsesTheHostOptions) {
    const HostOptions o = HostOptions::parse({"--frames", "120", "--manual-clock", "16667", "--screenshot", "a/b.png",
                                              "--open-url", "tessel://x", "--open-url", "tessel://y", "--source-app",
                                              "org.x", "--bundle", "b", "--appdata", "d", "--cache", "c", "--size",
                                              "640x480"});
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.manualClockStep, 16667u);
    EXPECT_EQ(o.screenshot, "a/b.png");
    // This option may be repeated, and the URLs keep their order on the command line.
    EXPECT_EQ(o.openURLs, (std::vector<std::string>{"tessel://x", "tessel://y"}));
    EXPECT_EQ(o.sourceApplication, "org.x");
    EXPECT_EQ(o.bundleRoot, "b");
    EXPECT_EQ(o.appDataRoot, "d");
    EXPECT_EQ(o.cacheRoot, "c");
    EXPECT_EQ(o.windowWidth, 640);
    EXPECT_EQ(o.windowHeight, 480);
    EXPECT_TRUE(HostOptions::parse({"--help"}).help);
    // Without the option the count is -1, which stands for frames without end.
    EXPECT_EQ(HostOptions::parse({}).frames, -1);
}

TEST(HostOptionsTest, ServicesRegisterOptionsOfTheirOwn) {
    // Comes first because a registration lasts for later parses; after it this option would be
    // accepted.
    EXPECT_THROW(HostOptions::parse({"--alert-answers", "2,0"}), std::invalid_argument);
    HostOptions::registerOption("--alert-answers", "LIST", "answers of the alerts, in order");
    // A name without the leading dashes is refused.
    EXPECT_THROW(HostOptions::registerOption("alert", "X", ""), std::invalid_argument);
    const HostOptions o = HostOptions::parse({"--alert-answers", "2,0", "--frames", "1"});
    // The parser does not interpret the value of a registered option; it stores the text under the
    // full name, dashes included.
    EXPECT_EQ(o.extra.at("--alert-answers"), "2,0");
    EXPECT_NE(HostOptions::usage().find("--alert-answers LIST  answers of the alerts"), std::string::npos);
    // A registered option wants its value just as the built-in ones do.
    EXPECT_THROW(HostOptions::parse({"--alert-answers"}), std::invalid_argument);
}

TEST(HostOptionsTest, RefusesBadValues) {
    // Counts must be plain digits: a sign, trailing letters or a number too large for the type is
    // refused, never cut short or wrapped. The screenshot is listed both before and after
    // "--frames 0", so that rule has to look at the options as a whole, whatever their order. The
    // long URL is one character over the limit.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},
        {"--frames", "-1"},
        {"--frames", "12x"},
        {"--frames", ""},
        {"--frames", "99999999999999999999"},
        {"--frames", "+3"},
        {"--manual-clock", "0"},
        {"--screenshot", "shot.gif"},
        {"--screenshot", "shot"},
        // The last of no frames, or of frames without end, is no screenshot.
        {"--screenshot", "shot.png"},
        {"--frames", "0", "--screenshot", "shot.png"},
        {"--screenshot", "shot.png", "--frames", "0"},
        {"--open-url", ""},
        {"--open-url", std::string(HostOptions::kMaxURLLength + 1, 'a')},
        {"--size", "640"},
        {"--size", "0x480"},
        {"--size", "640x99999"},
        {"--fullscreen"},
        {"level.lua"},
    };
    for (const auto& args : bad) EXPECT_THROW(HostOptions::parse(args), std::invalid_argument) << args[0];
}

TEST(HostMainTest, ExitCodesOfTheProcessEntry) {
    testing_support::TempDir dir;
    Record record;
    std::string appdata = dir.file("d"), cache = dir.file("c");
    auto call = [&](std::vector<std::string> args, const framework::Game& game) {
        args.insert(args.begin(), "host");
        // Built like the arguments of a real main: writable strings owned by the local copy
        // `args`, ended by a null that the count does not include.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return framework::hostMain(static_cast<int>(args.size()), argv.data(), game);
    };
    testing::internal::CaptureStderr();
    // Refused options end with 2 and a message on the error stream, whereas help is a success on
    // standard output.
    EXPECT_EQ(call({"--frames", "x"}, fakegame::makeGame(&record)), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--frames wants a whole number"), std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_EQ(call({"--help"}, fakegame::makeGame(&record)), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--manual-clock STEP_US"), std::string::npos);

    testing::internal::CaptureStdout();
    // An empty renderer list makes the launch throw. The exception has to stop at hostMain, be
    // logged and become exit code 1, not end the process.
    EXPECT_EQ(call({"--appdata", appdata, "--cache", cache, "--frames", "1"},
                   fakegame::makeGame(&record, [](framework::App::Configuration& c) { c.renderer = {}; })),
              1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "[ERROR]: Unhandled exception, terminating. Exception message: No renderer was chosen\n"),
              std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_EQ(call({"--appdata", appdata, "--cache", cache, "--frames", "2", "--manual-clock", "1000"},
                   fakegame::makeGame(&record)),
              0);
    // The text is not checked, but the capture has to be closed, because gtest allows only one at
    // a time.
    testing::internal::GetCapturedStdout();
}

// The terminal shows warnings and errors unless --verbose or TESSEL_LOG_LEVEL
// asks for more (or less).
TEST(HostMainTest, TheTerminalShowsTheLevelAskedFor) {
    testing_support::TempDir dir;
    Record record;
    std::string appdata = dir.file("d"), cache = dir.file("c");
    // Frame 1 writes one line at each level, so the output shows exactly where the threshold lies.
    // The same game serves every case, as each launch makes an application with its own frame
    // count.
    framework::Game game = gameActingIn(&record, 1, [](FakeApp&) {
        for (int level = lang::log::LEVEL_ERROR; level <= lang::log::LEVEL_VERBOSE; ++level)
            lang::log::write("", __FILE__, __func__, __LINE__, level, "line at %s", lang::log::getLevelName(level));
    });
    struct Case {
        // The levels run from 1 for errors to 5 for verbose, and 2 is the default. A setting may
        // be a name in either case or the number. With "loud" the default stays and a warning is
        // printed. The flag wins over the variable: "error" with --verbose still shows all 5.
        const char* setting;  // nullptr: none
        bool verbose;
        int shown;            // the levels shown, from ERROR up
        bool warned;          // the setting is reported as naming no level
    } cases[] = {
        {nullptr, false, 2, false}, {"info", false, 3, false},  {"DEBUG", false, 4, false},
        {"error", false, 1, false}, {"5", false, 5, false},     {"loud", false, 2, true},
        {"", false, 2, false},      {nullptr, true, 5, false},  {"error", true, 5, false},
    };
    for (const Case& c : cases) {
        // Set or cleared before each run, so that no value from an earlier case or from the user's
        // shell gets in.
        if (c.setting)
            setenv("TESSEL_LOG_LEVEL", c.setting, 1);
        else
            unsetenv("TESSEL_LOG_LEVEL");
        std::vector<std::string> args{"host", "--appdata", appdata, "--cache", cache, "--frames", "2",
                                      "--manual-clock", "1000"};
        if (c.verbose) args.push_back("--verbose");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(framework::hostMain(static_cast<int>(args.size()), argv.data(), game), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string what = std::string(c.setting ? c.setting : "(none)") + (c.verbose ? " --verbose" : "");
        for (int level = lang::log::LEVEL_ERROR; level <= lang::log::LEVEL_VERBOSE; ++level) {
            const std::string line = std::string("line at ") + lang::log::getLevelName(level) + "\n";
            // Checked in both directions: levels up to `shown` must appear and those above it must
            // not.
            EXPECT_EQ(out.find(line) != std::string::npos, level <= c.shown) << what << ": " << out;
        }
        EXPECT_EQ(out.find("TESSEL_LOG_LEVEL names no level (\"loud\"") != std::string::npos, c.warned) << out;
    }
    // The environment belongs to the whole process, so the last setting must not reach later
    // tests.
    unsetenv("TESSEL_LOG_LEVEL");
    EXPECT_TRUE(HostOptions::parse({"--verbose"}).verbose);
    EXPECT_NE(HostOptions::usage().find("--verbose"), std::string::npos);
}

}  // namespace
