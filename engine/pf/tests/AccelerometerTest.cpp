/*
 * Checks how accelerometer readings are turned to the interface orientation, smoothed and zeroed,
 * mostly with a scripted source in place of real sensors. The scripted tests install the source
 * before they make the accelerometer, then feed it by hand and compare the readings. Two paths are
 * covered: raw samples, which pass through a low-pass filter, and device motion, which is read
 * unfiltered.
 */
#include <gtest/gtest.h>

#include "engine/pf/Accelerometer.h"
#include "engine/pf/ScriptedMotionSource.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

void expectNear(const math::float3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST(AccelerometerTurnTest, AxesFollowTheInterfaceOrientation) {
    const math::float3 raw(0.1f, 0.2f, 0.3f);
    struct Case {
        int orientation;
        math::float3 out;
    };
    // For raw (x, y, z) the four results are (x, y, -z), (-x, -y, -z), (-y, x, -z) and (y, -x,
    // -z).
    const Case cases[] = {{1, {0.1f, 0.2f, -0.3f}},
                          {2, {-0.1f, -0.2f, -0.3f}},
                          {3, {-0.2f, 0.1f, -0.3f}},
                          {4, {0.2f, -0.1f, -0.3f}}};
    for (const Case& c : cases) {
        math::float3 out;
        ASSERT_TRUE(pf::Accelerometer::turnToOrientation(raw, c.orientation, out));
        expectNear(out, c.out.x, c.out.y, c.out.z);
    }
    // A refused orientation must leave the output as it was, which the 9s show.
    math::float3 out(9, 9, 9);
    EXPECT_FALSE(pf::Accelerometer::turnToOrientation(raw, 0, out));
    EXPECT_FALSE(pf::Accelerometer::turnToOrientation(raw, 5, out));
    expectNear(out, 9, 9, 9);
}

TEST_F(PlatformTest, TheFilterApproachesAConstantInputGeometrically) {
    lang::Ptr<pf::ScriptedMotionSource> source(new pf::ScriptedMotionSource);
    pf::MotionSource::set(source);
    lang::Ptr<pf::Accelerometer> accelerometer(new pf::Accelerometer);
    expectNear(accelerometer->getAcceleration(), 0, 0, 0);  // before start
    EXPECT_TRUE(accelerometer->start());
    EXPECT_NEAR(source->interval, 1.0 / 60.0, 1e-12);
    source->push(math::float3(1, 0, 0));
    // A new sample counts for a fifth: 0.8 * 0 + 0.2 * 1 = 0.2, and the next gives 0.8 * 0.2 + 0.2
    // * 1 = 0.36.
    expectNear(accelerometer->getAcceleration(), 0.2f, 0, 0);
    source->push(math::float3(1, 0, 0));
    expectNear(accelerometer->getAcceleration(), 0.36f, 0, 0);
    source->push(std::nullopt);  // a call without data changes nothing
    expectNear(accelerometer->getAcceleration(), 0.36f, 0, 0);
    source->orientation = 7;  // unknown: the last sample is filtered again
    source->push(math::float3(0, 5, 0));
    // 0.8 * 0.36 + 0.2 * 1 = 0.488; y stays 0 because the (0, 5, 0) sample could not be turned.
    expectNear(accelerometer->getAcceleration(), 0.488f, 0, 0);
    accelerometer->stop();
    expectNear(accelerometer->getAcceleration(), 0, 0, 0);
    source->push(math::float3(1, 0, 0));  // stopped: no handler
    accelerometer->start();
    expectNear(accelerometer->getAcceleration(), 0.488f, 0, 0);  // the samples survive a restart
}

TEST_F(PlatformTest, DeviceMotionIsGravityPlusUserAccelerationUnfiltered) {
    lang::Ptr<pf::ScriptedMotionSource> source(new pf::ScriptedMotionSource);
    source->deviceMotionAvailable = true;
    source->orientation = 3;
    pf::MotionSource::set(source);
    lang::Ptr<pf::Accelerometer> accelerometer(new pf::Accelerometer);
    accelerometer->start();
    EXPECT_TRUE(source->deviceMotionRunning);
    // With device motion running no sample handler is installed, so the filter is not fed.
    EXPECT_FALSE(source->handler);
    expectNear(accelerometer->getAcceleration(), 0, 0, 0);  // no motion yet
    source->motion = pf::MotionSource::DeviceMotion{{0, -1, 0}, {0.5f, 0.25f, 0.1f}};
    // The sum is (0.5, -0.75, 0.1), which orientation 3 turns to (0.75, 0.5, -0.1).
    expectNear(accelerometer->getAcceleration(), 0.75f, 0.5f, -0.1f);
    accelerometer->stop();
    EXPECT_FALSE(source->deviceMotionRunning);
}

TEST_F(PlatformTest, TheDesktopHasNoSensorsAndReadsZero) {
    lang::Ptr<pf::Accelerometer> accelerometer(new pf::Accelerometer);
    // Starting reports success even without a sensor, so a caller cannot tell from it whether
    // readings will come.
    EXPECT_TRUE(accelerometer->start());
    expectNear(accelerometer->getAcceleration(), 0, 0, 0);
    accelerometer->stop();
}

}  // namespace
