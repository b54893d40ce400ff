// A steady frame of 2D drawing allocates nothing: every operator new of
// this test program is counted (testing/counting/).
#include <gtest/gtest.h>

#include <vector>

#include "engine/gr/Image.h"
#include "engine/gr/tests/DrawTestSupport.h"
#include "testing/AllocationCounter.h"

namespace {

class FrameAllocationTest : public gr_test::DrawTest {};

// Frame 1 runs before the counter is read, so whatever the scene sets up on first use stays out of
// the measurement. Frames 2 to 200 must then leave the count exactly where it was.
TEST_F(FrameAllocationTest, FramesAfterTheFirstOfAFixedSceneAllocateNothing) {
    lang::Ptr<gr::Image> sprite(context->createImage(8, 8, 0, img::SurfaceFormat::B8G8R8, 0));
    lang::Ptr<gr::Image> alpha(context->createImage(8, 8, 0, img::SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> px(64, 0x80FF8040);
    sprite->setSurfaceData(0, 0, px.data(), 32, 0, 8, 8, img::SurfaceFormat::A8B8G8R8);
    alpha->setSurfaceData(0, 0, px.data(), 32, 0, 8, 8, img::SurfaceFormat::A8B8G8R8);
    auto frame = [&](int n) {
        context->setTime(float(n) / 60);
        context->clear(0xFF102030, true, true, false);
        // Eight sprites to a row: i = 49 lands at x = 49 % 8 * 8 = 8 and y = 49 / 8 * 8 = 48.
        for (int i = 0; i < 50; ++i)
            sprite->drawRegion(context.get(), float(i % 8) * 8, float(i / 8) * 8, 0, 0, 8, 8, 8, 8);
        // Saturation and alpha are put back to 1 after the draw that needs them, so every frame
        // starts from the same state and stays a fixed scene.
        context->getRenderState().saturation = 0.5f;
        sprite->drawRegion(context.get(), 4, 4, 0, 0, 8, 8, 8, 8);
        context->getRenderState().saturation = 1;
        context->getRenderState().alpha = 0.5f;
        alpha->drawRegion(context.get(), 20, 20, 0, 0, 8, 8, 16, 16);
        context->getRenderState().alpha = 1;
        context->fillRect(0xFF00FF00, 2, 50, 20, 6, 0);
        context->drawLine(0x80FFFFFF, 0, 0, 63, 63, 2);
        context->fillCircle(0xFFFF0000, 40, 40, 10);
        context->present();
        context->statistics.reset();
    };
    frame(1);
    const long before = testing_support::allocationCount();
    for (int n = 2; n <= 200; ++n) frame(n);
    EXPECT_EQ(testing_support::allocationCount() - before, 0);
}

TEST(FrameAllocationCounter, SeesAllocations) {
    const long before = testing_support::allocationCount();
    // Kept through a volatile pointer, so the compiler cannot leave the pair out.
    static std::vector<int>* volatile kept;
    // The vector object is one allocation and its buffer of ten ints another, which is why at
    // least 2 are expected below. Without this check a counter stuck at zero would let the frame
    // test pass.
    kept = new std::vector<int>(10);
    delete kept;
    EXPECT_GE(testing_support::allocationCount() - before, 2);
}

}  // namespace
