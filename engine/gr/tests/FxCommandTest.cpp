// Runs `tessel fx` as a real process on an effect in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/Cli.h"
#include "testing/TempDir.h"

namespace {

// Runs the command through the shell with stderr folded into stdout, so error messages can be
// searched like normal output. The exit code goes to status, which becomes -1 when the pipe cannot
// be opened or the process ended by a signal.
std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Reached once fread has returned 0, so the output is drained before pclose waits for the
    // process. A raw value of -1 is not a normal exit, so it too ends as status -1.
    const int raw = pipe ? pclose(pipe) : -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// The built CLI and a folder for the effect files.
class FxCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a missing binary shows as skipped
        // and not as failed.
        if (tessel.empty()) GTEST_SKIP() << "bin/tessel is not built";
    }
    const std::string tessel = testing_support::tesselCliPath();
    testing_support::TempDir dir;
};

TEST_F(FxCommand, PrintsTechniquesPassesStatesAttributesAndUniforms) {
    // The technique sits in the included file, so finding it in the output also proves that the
    // include was resolved beside glow.fx.
    testing_support::writeFile(dir.file("glow.fx"),
                               "sort = FrontToBack ;\n#include \"pass.fxh\"\n");
    testing_support::writeFile(dir.file("pass.fxh"),
                               "technique Default { pass Glow { VertexShader = glow.vsh ; PixelShader = glow.fsh ;\n"
                               " EnableBlending = TRUE ; BlendFuncDst = ONE ; BlendEquation = FUNC_REVERSE_SUBTRACT ; } }\n");
    testing_support::writeFile(dir.file("glow.vsh"),
                               "attribute vec4 DT_POSITION;\nattribute vec4 DT_DIFFUSE;\nuniform mat4 TOTALTM;\n"
                               "varying vec4 c;\nvoid main() { c = DT_DIFFUSE; gl_Position = TOTALTM * DT_POSITION; }\n");
    testing_support::writeFile(dir.file("glow.fsh"),
                               "precision mediump float;\nuniform float ALPHA_FACTOR;\nvarying vec4 c;\n"
                               "void main() { gl_FragColor = c * ALPHA_FACTOR; }\n");
    int status = -1;
    const std::string out = run(tessel + " fx " + dir.file("glow.fx"), status);
    EXPECT_EQ(status, 0) << out;
    // The effect sets neither BlendFuncSrc nor any culling or depth key, yet they are expected
    // here: the command prints the complete state with its defaults. The sort mode is written
    // FrontToBack and printed in lower case.
    for (const char* line : {"effect glow (", "priority 0, sort fronttoback", "technique Default", "  pass Glow",
                             "EnableBlending TRUE, BlendEquation FUNC_REVERSE_SUBTRACT, BlendFuncSrc ONE, BlendFuncDst ONE",
                             "EnableCulling TRUE, CullFace BACK, EnableDepthTest TRUE, EnableDepthMask TRUE, DepthFunc LESS",
                             "uniforms ", "TOTALTM", "ALPHA_FACTOR", "DT_POSITION=", "DT_DIFFUSE="})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // The three exit codes are told apart from here on: 1 for an effect that fails to load, 2 for
    // a call without a file, 0 for help.
    testing_support::writeFile(dir.file("bad.fx"), "technique T { pass P { Blend = TRUE ; } }");
    const std::string bad = run(tessel + " fx " + dir.file("bad.fx"), status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(bad.find("Error in effect: " + dir.file("bad.fx") + "\n\nUnsupported key \"Blend\""), std::string::npos)
        << bad;
    run(tessel + " fx", status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(run(tessel + " fx --help", status).find("usage: tessel fx FILE.fx"), std::string::npos);
    EXPECT_EQ(status, 0);
}

TEST_F(FxCommand, ResolvesFilesAsTheEngineDoesAndKeepsItsSizeLimit) {
    // The game's own effects name the engine's built-in vertex shader beside a pixel shader of their own.
    testing_support::writeFile(dir.file("fill.fx"),
                               "technique Default { pass P0 { VertexShader = 2d-sprite.vsh ; PixelShader = fill.fsh ;\n"
                               " EnableBlending = TRUE ; } }\n");
    // Only the pixel shader is written to the folder. The attribute and matrix names checked below
    // therefore have to come from the engine's vertex shader.
    testing_support::writeFile(dir.file("fill.fsh"),
                               "precision mediump float;\nuniform sampler2D BASEMAP;\nvarying vec2 texCoord;\n"
                               "void main() { gl_FragColor = vec4(1.0, 1.0, 1.0, texture2D(BASEMAP, texCoord).a); }\n");
    int status = -1;
    std::string out = run(tessel + " fx " + dir.file("fill.fx"), status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("DT_POSITION="), std::string::npos) << out;
    EXPECT_NE(out.find("TOTALTM"), std::string::npos) << out;

    // An include linked to an endless file stops at the engine's bound.
    testing_support::writeFile(dir.file("endless.fx"), "#include \"zero.fxh\"\n");
    // Reading /dev/zero meets no end of file, so the command returns only because its reading is
    // bounded at 4194304 = 4 * 1024 * 1024 bytes. The link is asserted, since without it the run
    // would fail for another reason.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.fxh").c_str()), 0);
    out = run(tessel + " fx " + dir.file("endless.fx"), status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("is larger than 4194304 bytes"), std::string::npos) << out;

    // An effect that draws nothing is refused.
    testing_support::writeFile(dir.file("empty.fx"), "priority = 1 ;\n");
    out = run(tessel + " fx " + dir.file("empty.fx"), status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("The effect has no technique"), std::string::npos) << out;
}

}  // namespace
