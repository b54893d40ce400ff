// The game itself over the local cloud, with our scripts as the build packs
// them, drawn on the real GL context (offscreen, llvmpipe, read back) and
// run frame by frame as the host runs it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/framework/linux/MainLoop.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "pemberlock/core/tests/OnlineGameTest.h"
#include "testing/ImageCompare.h"

class OnlineGLGameTest : public OnlineGameTest {
protected:
    void TearDown() override {
        endGLGame();
        OnlineGameTest::TearDown();
    }
    // Lets the account's login and cloud sync end, then destroys the game.
    void endGLGame() {
        if (!gl) return;
        pump([&] {
            frame();
            return eval("QuilmAccount and (QuilmAccount.native_isCloudSyncInProgress() or "
                        "QuilmAccount.native_isLoginInProgress()) or false") == "false";
        });
        gl.reset();
        lang::event::process(0);
    }
    void run(const std::string& chunk) {
        GameLua& lua = gl->lua();
        lua.getState()->executeBuffer(chunk.data(), static_cast<int>(chunk.size()), "test", &lua);
    }
    std::string eval(const std::string& expression) {
        run("__result = _G.tostring(" + expression + ")");
        return gl->lua().get<std::string>("__result");
    }
    // One frame as the host runs it: the loop's turn, the game's frame
    // (drawn and presented), the per-frame event, the queue.
    void frame() {
        loop.turn(false);
        gl->app().update(1.0f / 60, &gl->context());
        lang::event::call(framework::UPDATE, 1.0f / 60, nullptr);
        lang::event::process(1.0f / 60);
    }
    bool framesUntil(const std::function<bool()>& done) {
        return pump([&] {
            frame();
            return done();
        });
    }
    // Until a Lua expression of the scripts is true.
    bool framesUntil(const std::string& expression) {
        return framesUntil([&] { return eval(expression) == "true"; });
    }
    // The picture on the screen, top row first (0xAABBGGRR pixels).
    testing_support::Picture screen() {
        gl->context().flush();
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        gl->context().captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }

    framework::MainLoop loop;
    std::unique_ptr<gametest::GLGame> gl;
};
