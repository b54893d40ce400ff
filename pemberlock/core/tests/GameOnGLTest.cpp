// The game over the renderer's real GL context (offscreen, llvmpipe): its
// five 2D effects load and a frame clears the screen to the scripts'
// background colour.
#include <gtest/gtest.h>

#include <memory>

#include "engine/framework/App.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/SchemeRegistry.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/PemberlockClassic.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "testing/HeadlessGL.h"

namespace {

TEST(GameOnGL, TheEffectsLoadAndAFrameClearsToTheBackgroundColour) {
    gametest::GameFolders folders;
    folders.addStartScripts("function createStartUpAssets() setBGColor(40, 60, 90) end");
    testing_support::HeadlessGL gl(96, 64);
    lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(64, 96, 1, nullptr));
    gametest::TestOS os;
    framework::App::Configuration config;
    GameApp::configure(config);
    std::unique_ptr<framework::App> app(createApp(&os, context.get()));
    auto* game = static_cast<PemberlockClassic*>(app.get());
    ASSERT_EQ(game->getEffects().size(), 5u);
    for (const auto& effect : game->getEffects()) EXPECT_TRUE(effect) << "an effect did not load";
    EXPECT_EQ(game->getGameLua()->getBackgroundColour(), 0xFF283C5Au);
    game->update(1.0f / 60, context.get());
    EXPECT_EQ(gl.readPixel(48, 32), 0xFF5A3C28u);  // A8B8G8R8
    app.reset();
    context = nullptr;
    io::clearMountsForTesting();
}

TEST(GameOnGL, TheFactoryRefusesAMissingContext) {
    gametest::TestOS os;
    EXPECT_THROW(createApp(&os, nullptr), std::exception);
}

}  // namespace
