// The desktop accelerometer: a game controller's motion sensor through the
// host, sampled on the main loop; (0, 0, 0) without one.
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <vector>

#include "engine/framework/App.h"
#include "engine/framework/linux/ControllerInput.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/gr/Context.h"
#include "engine/pf/Accelerometer.h"
#include "engine/pf/linux/DesktopMotionSource.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

// The host needs an app to run; this one does nothing on update, so the turns serve only the
// controller and the accelerometer.
class IdleApp : public framework::App {
public:
    explicit IdleApp(framework::OSInterface* os) : App(os, "") {}
    void update(float, gr::Context*) override {}
};

TEST_F(PlatformTest, WithoutAControllerTheSamplesAreZeroAtTheAskedInterval) {
    framework::MainLoop loop;
    loop.useManualClock(10000);  // 10 ms a turn
    lang::Ptr<pf::DesktopMotionSource> source(new pf::DesktopMotionSource);
    std::vector<math::float3> samples;
    // The interval is in seconds: 0.02 is two turns of 10 ms, so ten turns give five samples.
    // Without a controller the callback still gets a value, a zero vector and not an empty
    // optional.
    source->startAccelerometerUpdates(0.02, [&](const std::optional<math::float3>& s) {
        ASSERT_TRUE(s.has_value());
        samples.push_back(*s);
    });
    for (int i = 0; i < 10; ++i) loop.turn(false);
    ASSERT_EQ(samples.size(), 5u);  // every other turn
    EXPECT_EQ(samples[0], math::float3(0, 0, 0));
    source->stopAccelerometerUpdates();
    for (int i = 0; i < 4; ++i) loop.turn(false);
    EXPECT_EQ(samples.size(), 5u);
    // Stopped by its destruction too.
    source->startAccelerometerUpdates(0.01, [&](const std::optional<math::float3>& s) { samples.push_back(*s); });
    source = nullptr;
    for (int i = 0; i < 4; ++i) loop.turn(false);
    EXPECT_EQ(samples.size(), 5u);
}

TEST_F(PlatformTest, AGameControllersMotionSensorIsTheAccelerometer) {
    // Without this hint SDL drops joystick events while no window of the program has the focus, as
    // is usual in a test run.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 6;
    d.nbuttons = 15;
    d.name = "Motion Pad";
    // This is a device index, valid for looking the pad up; events name a pad by its instance
    // identifier, which is fetched from the index further down.
    const int device = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(device, 0) << SDL_GetError();
    {
        // The host lives in this block so that it is destroyed before the virtual pad is detached
        // and the joystick subsystem is shut down. Its clock advances by 16667 microseconds a
        // turn, about a sixtieth of a second.
        framework::HostOptions options = framework::HostOptions::parse(std::vector<std::string>{
            "--manual-clock", "16667", "--size", "320x200", "--appdata", appData, "--cache", cache, "--bundle", bundle});
        framework::Game game;
        game.configure = [](framework::App::Configuration& c) { c.renderer = {gr::Context::PLATFORM_GLES2}; };
        game.createApp = [](framework::OSInterface* os, gr::Context*) -> framework::App* { return new IdleApp(os); };
        framework::Host host(options, game);
        host.finishLaunching();
        // Gives the host a few turns to notice the pad and open it before the controllers are
        // counted.
        for (int i = 0; i < 3; ++i) host.getMainLoop().turn(false);
        ASSERT_EQ(host.getControllerInput()->getControllerCount(), 1u);

        lang::Ptr<pf::Accelerometer> accelerometer(new pf::Accelerometer);
        accelerometer->start();
        host.getMainLoop().turn(false);
        EXPECT_EQ(accelerometer->getAcceleration(), math::float3(0, 0, 0)) << "no reading yet";
        // The pad lying face up: SDL reads +g towards the player.
        SDL_Event e{};
        e.type = SDL_CONTROLLERSENSORUPDATE;
        e.csensor.which = SDL_JoystickGetDeviceInstanceID(device);
        e.csensor.sensor = SDL_SENSOR_ACCEL;
        // SDL reports metres per second squared, the Accelerometer multiples of g, so a full
        // standard gravity has to come out as 1.
        e.csensor.data[2] = SDL_STANDARD_GRAVITY;
        SDL_PushEvent(&e);
        // The event is sent once and its reading stays in force for the following samples. The
        // filter approaches it step by step, and 40 turns, about two thirds of a second, bring it
        // within 0.01.
        for (int i = 0; i < 40; ++i) host.getMainLoop().turn(false);
        // Filtered towards the phone's face-up reading, z turned as the Accelerometer turns it.
        const math::float3 a = accelerometer->getAcceleration();
        EXPECT_NEAR(a.x, 0.0f, 1e-6f);
        EXPECT_NEAR(a.y, 0.0f, 1e-6f);
        EXPECT_NEAR(a.z, 1.0f, 0.01f);
        accelerometer->stop();
    }
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
