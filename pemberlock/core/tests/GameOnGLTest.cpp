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
    gametest::GLGame glGame(96, 64);
    gr::gles2::GL_Context* context = &glGame.context();
    testing_support::HeadlessGL& gl = glGame.gl();
    PemberlockClassic* game = &glGame.app();
    ASSERT_EQ(game->getEffects().size(), 5u);
    for (const auto& effect : game->getEffects()) EXPECT_TRUE(effect) << "an effect did not load";
    EXPECT_EQ(game->getGameLua()->getBackgroundColour(), 0xFF283C5Au);
    game->update(1.0f / 60, context);
    EXPECT_EQ(gl.readPixel(48, 32), 0xFF5A3C28u);  // A8B8G8R8
}

TEST(GameOnGL, TheFactoryRefusesAMissingContext) {
    gametest::TestOS os;
    EXPECT_THROW(createApp(&os, nullptr), std::exception);
}

}  // namespace
