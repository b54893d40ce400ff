// Entry of every test binary. Tests run headless whether CTest or a
// developer starts them: GL renders for real on Mesa's software rasteriser
// into an offscreen SDL window, and OpenAL Soft mixes to its null device.
// A variable already set (a developer asking for a real window) wins.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/lang/Thread.h"

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Workers nobody joins end before the statics they use.
    lang::Thread::waitForDetached(10000);
    return result;
}
