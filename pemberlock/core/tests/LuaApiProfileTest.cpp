// Script functions added as drawing functions (LuaApi::Drawing) charge their
// time to the renderer, not to the script that calls them, on a clock that
// the native functions move; the others stay the script's.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "engine/lang/FrameProfile.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/core/LuaApi.h"

namespace {

using lang::FrameProfile;

// Time moves only when a native function adds to it, so the sums below are exact. It is global
// because the profile takes the clock as a plain function.
uint64_t g_now = 0;
uint64_t testClock() {
    return g_now;
}

// Each call costs a different amount, so a wrong total shows which call was charged to the wrong
// part.
class Natives {
public:
    float drawTwice(float ns) {
        g_now += static_cast<uint64_t>(ns);
        return ns * 2;
    }
    int drawRaw(lua::LuaState*) {
        g_now += 7;
        return 0;
    }
    // The clock moves before the throw: the time of a failing call has to be charged as well.
    void drawAndFail(float ns) {
        g_now += static_cast<uint64_t>(ns);
        throw std::runtime_error("drawing failed");
    }
    void compute(float ns) { g_now += static_cast<uint64_t>(ns); }
};

TEST(LuaApiProfile, DrawingFunctionsChargeTheRendererAndTheRestStaysTheScripts) {
    Natives natives;
    LuaApi api;
    {
        // Functions added while this object lives count as drawing functions; compute is added
        // after its scope ends.
        const LuaApi::Drawing drawing(api);
        api.add(1, "drawTwice", &natives, &Natives::drawTwice);
        api.addRaw(2, "drawRaw", &natives, &Natives::drawRaw);
        api.add(3, "drawAndFail", &natives, &Natives::drawAndFail);
    }
    api.add(4, "compute", &natives, &Natives::compute);

    lua::LuaState lua;
    lua::LuaObject env(&lua);
    for (const LuaApi::Function& f : api.sorted()) f.publish(env);
    // pcall keeps the failure inside update. The compute(1000) after it shows that charging went
    // back to the scripts: had the renderer's part stayed open, the 1000 would land there.
    const std::string script = R"(
        function update()
            doubled = drawTwice(5)
            compute(11)
            drawRaw()
            failed = not _G.pcall(drawAndFail, 100)
            compute(1000)
        end
    )";
    lua.executeBuffer(script.data(), static_cast<int>(script.size()), "profiled", &env);

    g_now = 1;
    FrameProfile profile(4, &testClock);
    profile.activate();
    {
        const FrameProfile::Frame frame;
        FrameProfile::timed(FrameProfile::SCRIPTS, [&] { env.call("update"); });
    }
    FrameProfile::deactivate();

    // The return value still reaches the script through the timing: twice 5.
    EXPECT_EQ(env.get<float>("doubled"), 10.0f);
    EXPECT_TRUE(env.get<bool>("failed"));
    EXPECT_EQ(profile.partNanos(FrameProfile::RENDERER), 5u + 7u + 100u);
    EXPECT_EQ(profile.partNanos(FrameProfile::SCRIPTS), 11u + 1000u);
    EXPECT_EQ(profile.partNanos(FrameProfile::GAME), 0u);
}

}  // namespace
