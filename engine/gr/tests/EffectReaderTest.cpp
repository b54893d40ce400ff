/*
 * Checks how EffectReader turns the text of an effect file into a GL_EffectOutline of techniques,
 * passes, states and shader sources. load() puts the text into an in-memory Files, runs the reader
 * with that file loader, and leaves either a filled outline or an error message in Loaded. The
 * tests then compare exact messages, pass names or shader sources. They cover malformed input,
 * properties, tokens, the scopes of defines, includes with their cycle and size limits, and the
 * paths an effect may name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/gr/EffectReader.h"
#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GL_EffectOutline.h"
#include "engine/io/IOException.h"

using gr::EffectReader;
using gr::gles2::GL_EffectOutline;

namespace {

// Effect files in memory, read through the reader's file loader.
struct Files {
    // Two small shaders that the effects can name without adding files. The keys start with "fx/"
    // because the reader looks up shader names in the folder of the effect, fx/t.fx by default.
    std::map<std::string, std::string> files{{"fx/v.glsl", "void main() {}\n"}, {"fx/f.glsl", "void main() {}\n"}};
    // Paths are recorded before the lookup, so this also lists files that were asked for but do
    // not exist.
    std::vector<std::string> reads;

    // The returned function captures this object by pointer, so Files must outlive the reader that
    // uses it.
    EffectReader::FileLoader loader() {
        return [this](const std::string& path) {
            reads.push_back(path);
            auto it = files.find(path);
            if (it == files.end()) throw io::IOException(lang::Format("Cannot open {0}", path));
            return it->second;
        };
    }
};

// Use a fresh one for each effect: load() writes the error when loading fails but does not clear
// an older one.
struct Loaded {
    GL_EffectOutline outline;
    std::string error;  // "" when the effect loaded
};

void load(Files& files, const std::string& text, Loaded& out, const std::string& path = "fx/t.fx") {
    // Stores the effect under its own path, replacing an earlier one, so an effect that includes
    // itself is found like any other file.
    files.files[path] = text;
    EffectReader reader(out.outline, files.loader());
    try {
        reader.load(path);
    } catch (const lang::Exception& e) {
        // Parse errors and the loader's IOException both arrive here as lang::Exception, so a test
        // can compare either by its text.
        out.error = e.what();
    }
}

// The least a pass must contain: leaving out either shader is an error, as two rows of the table
// below show.
const std::string kPass = "VertexShader = v.glsl ; PixelShader = f.glsl ;";

// Every message of the reader, with the line it names. Errors of the parse
// come wrapped as "Error in effect: fx/t.fx\n\n" + message.
struct Malformed {
    const char* snippet;
    // The part after the common prefix. Rows without "Line N" are errors whose message carries no
    // line.
    const char* message;
};

// Many snippets stop exactly where the reader needs one more token. The line is that of the
// offending token, so a pass without a vertex shader is reported at its closing brace, while an
// open #ifdef is reported where it began, even after an #else. A shader file is loaded as soon as
// its property is complete: the row with gone.glsl never closes its pass, yet the missing file is
// reported and not the early end of the text.
const Malformed kMalformed[] = {
    {"#", "Line 1: Unexpected EOF while parsing pre-prosessor directive"},
    {"\n\n# define", "Line 3: Unexpected EOF while parsing pre-prosessor directive"},
    {"#ifdef", "Line 1: Unexpected EOF while parsing pre-prosessor directive"},
    {"\n# undef X", "Line 2: Unsupported pre-prosessor directive undef"},
    {"}", "Line 1: Unexpected '}' encountered"},
    {"technique", "Line 1: Unexpected EOF while parsing 'technique'"},
    {"technique Default", "Line 1: Unexpected EOF while parsing 'technique'"},
    {"technique { pass", "Line 1: Malformed or missing name '{' for 'technique'"},
    {"technique T pass", "Line 1: Expected '{' instead of: pass"},
    {"priority = 1", "Line 1: Unexpected EOF while parsing property"},
    {"= = 1 ;", "Line 1: Malformed name '=' for property!"},
    {"priority : 1 ;", "Line 1: Malformed property! Expecting '=' instead of :"},
    {"priority = ; ;", "Line 1: Malformed value ';' for property!"},
    {"priority = 1 x", "Line 1: Malformed property! Expecting ';' instead of x"},
    {"colour = red ;", "Unknown property for shader: colour"},
    {"Sort = back ;", "Unknown sort mode back"},
    {"technique T {\n  pass", "Line 2: Unexpected EOF while parsing 'pass'"},
    {"technique T {\n  pass ; {", "Line 2: Malformed or missing name ';' for 'pass'"},
    {"technique T {\n  pass P x", "Line 2: Expected '{' instead of: x"},
    {"technique T {\n  shader x", "Line 2: Unexpected token 'shader', expecting 'pass'"},
    {"technique T { pass P {\n PixelShader = f.glsl ;\n}", "Line 3: Pass missing vertex shader!"},
    {"technique T { pass P {\n VertexShader = v.glsl ;\n\n} }", "Line 4: Pass missing pixel shader!"},
    {"technique T { pass P {\n EnableBlending = TRUE", "Line 2: Unexpected EOF while parsing pass property"},
    {"technique T { pass P {\n = = TRUE ;", "Line 2: Malformed name '=' for property!"},
    {"technique T { pass P { EnableBlending = true ; } }", "Unsupported value \"true\""},
    {"technique T { pass P { CullFace = NONE ; } }", "Unsupported value \"NONE\""},
    {"technique T { pass P { Blending = TRUE ; } }", "Unsupported key \"Blending\""},
    {"technique T { pass P { BlendFuncSrc = SRC_COLOR ; } }", "Unsupported value \"SRC_COLOR\""},
    {"technique T {", "Unexpected EOF while parsing file"},
    {"technique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ;", "Unexpected EOF while parsing file"},
    {"technique T { pass P {\n VertexShader = ../v.glsl ;", "Line 2: Unsafe shader path ../v.glsl!"},
    {"technique T { pass P {\n PixelShader = /etc/f.glsl ;", "Line 2: Unsafe shader path /etc/f.glsl!"},
    {"technique T { pass P { VertexShader = gone.glsl ;", "Cannot open fx/gone.glsl"},
    // An effect that would draw nothing, and #ifdef branches left open.
    {"", "The effect has no technique"},
    {"priority = 3 ;\nsort = none ;", "The effect has no technique"},
    {"technique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }\ntechnique U {\n}",
     "Line 2: Technique 'U' has no pass!"},
    {"technique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }\n#ifdef NO\ntechnique U {",
     "Line 2: #ifdef NO is not closed by #endif"},
    {"#define YES\n#ifdef YES\ntechnique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }",
     "Line 2: #ifdef YES is not closed by #endif"},
    {"#ifdef NO\n#else\ntechnique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }",
     "Line 1: #ifdef NO is not closed by #endif"},
    {"#define YES\n#ifdef YES\n#else\ntechnique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }",
     "Line 2: #ifdef YES is not closed by #endif"},
    {"technique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }\n#endif", "Line 2: #endif without #ifdef"},
    {"\n#else\ntechnique T { pass P { VertexShader = v.glsl ; PixelShader = f.glsl ; } }",
     "Line 2: #else without #ifdef"},
};

TEST(EffectReaderTest, MalformedEffectsGiveTheirMessagesAndLines) {
    for (const Malformed& row : kMalformed) {
        Files files;
        Loaded loaded;
        load(files, row.snippet, loaded);
        EXPECT_EQ(loaded.error, std::string("Error in effect: fx/t.fx\n\n") + row.message) << row.snippet;
        // Some rows hold a complete technique before the error. It must not survive, or a caller
        // could use half an effect.
        EXPECT_TRUE(loaded.outline.techniques.empty()) << "a failed effect is cleared: " << row.snippet;
    }
}

TEST(EffectReaderTest, MinimalEffectHasOneTechniqueAndPass) {
    Files files;
    Loaded loaded;
    load(files, "technique Default\n{\n pass P0 {\n " + kPass + "\n EnableBlending = TRUE ;\n }\n}\n", loaded);
    // Asserted, because a failed load leaves no techniques and the indexing below would run past
    // the end.
    ASSERT_EQ(loaded.error, "");
    ASSERT_EQ(loaded.outline.techniques.size(), 1u);
    EXPECT_EQ(loaded.outline.techniques[0].name, "Default");
    ASSERT_EQ(loaded.outline.techniques[0].passes.size(), 1u);
    const GL_EffectOutline::Pass& pass = loaded.outline.techniques[0].passes[0];
    EXPECT_EQ(pass.name, "P0");
    // The effect wrote only v.glsl; the outline holds the path joined with the folder of the
    // effect.
    EXPECT_EQ(pass.vertexShader, "fx/v.glsl");
    EXPECT_EQ(pass.pixelShader, "fx/f.glsl");
    EXPECT_TRUE(pass.linked);
    EXPECT_TRUE(pass.state.blendingEnabled);
}

TEST(EffectReaderTest, ReverseSubtractIsReachableWithUnderscores) {
    Files files;
    Loaded loaded;
    // Values of pass states are matched in the case they are written in: TRUE is accepted in these
    // tests, while the table of errors refuses "true". Properties of the whole effect ignore case
    // instead.
    load(files, "technique T { pass P { " + kPass + " BlendEquation = FUNC_REVERSE_SUBTRACT ; } }", loaded);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.outline.techniques[0].passes[0].state.blendEquation, GLenum(GL_FUNC_REVERSE_SUBTRACT));
}

TEST(EffectReaderTest, PropertiesAreComparedInLowerCase) {
    struct Row {
        const char* text;
        int priority, sort;
    };
    // The priority is kept in a signed byte: 300 becomes 300 - 256 = 44, while -1 stays -1.
    // Parsing stops at the first character that is no digit, so "12abc" gives 12. A property that
    // is not given stays 0.
    const Row rows[] = {{"Sort = BackToFront ;", 0, 1}, {"sort = OUTSIDEIN ;", 0, 4}, {"PRIORITY = 300 ;", 44, 0},
                        {"priority = -1 ;", -1, 0},     {"priority = 12abc ;", 12, 0}};
    for (const Row& row : rows) {
        Files files;
        Loaded loaded;
        load(files, std::string(row.text) + "\ntechnique T { pass P { " + kPass + " } }", loaded);
        ASSERT_EQ(loaded.error, "") << row.text;
        EXPECT_EQ(loaded.outline.properties.priority, row.priority) << row.text;
        EXPECT_EQ(loaded.outline.properties.sortMode, row.sort) << row.text;
    }
}

TEST(EffectReaderTest, TokensCarryTheirLines) {
    std::vector<std::string> tokens;
    std::vector<int> lines;
    EffectReader::tokenize("a=b;\r\n\n  #define\tX{}\nlast", tokens, lines);
    const std::vector<std::string> want = {"a", "=", "b", ";", "#", "define", "X", "{", "}", "last"};
    EXPECT_EQ(tokens, want);
    EXPECT_EQ(lines, (std::vector<int>{1, 1, 1, 1, 3, 3, 3, 3, 3, 4}));
}

// Which passes exist tells which branch of each #ifdef was taken.
std::vector<std::string> passNames(const Loaded& loaded) {
    // Names come out in the order of the outline, as "technique.pass", so a wrong order fails just
    // as a wrong branch does.
    std::vector<std::string> names;
    for (const auto& t : loaded.outline.techniques)
        for (const auto& p : t.passes) names.push_back(t.name + "." + p.name);
    return names;
}

TEST(EffectReaderTest, IfdefAndElseAcrossScopes) {
    const std::string pass = "{ " + kPass + " }";
    struct Row {
        std::string text;
        std::vector<std::string> passes;
    };
    // Defines live in the scope they are written in (file, technique or pass) and end with its
    // closing brace. In the last row, skipping the branch of NO must count the inner #ifdef: its
    // #else and #endif belong to NO2. Without that count the inner #else would switch reading back
    // on and pass B would appear.
    const Row rows[] = {
        // A file-level define selects the first branch and skips the else branch.
        {"#define FAST\ntechnique T {\n#ifdef FAST\n pass A " + pass + "\n#else\n pass B " + pass + "\n#endif\n}",
         {"T.A"}},
        // Without it the first branch is skipped up to the else.
        {"technique T {\n#ifdef FAST\n pass A " + pass + "\n#else\n pass B " + pass + "\n#endif\n}", {"T.B"}},
        // A define inside pass A is not seen by an ifdef in pass B of the same technique...
        {"technique T { pass A { #define LOCAL " + kPass + " }\n pass B { " + kPass +
             " }\n#ifdef LOCAL\n pass C " + pass + "\n#endif\n}",
         {"T.A", "T.B"}},
        // ...nor after the technique that defined it ends...
        {"technique T {\n#define TECH\n pass A " + pass + " }\n#ifdef TECH\ntechnique U { pass B " + pass +
             " }\n#endif",
         {"T.A"}},
        // ...but a file-level define is seen everywhere after it, also inside a pass.
        {"#define ALL\ntechnique T { pass A { " + kPass + " #ifdef ALL EnableBlending = TRUE ; #endif } }\n" +
             "technique U {\n#ifdef ALL\n pass B " + pass + "\n#endif\n}",
         {"T.A", "U.B"}},
        // #pragma lines count as defines; #version lines never do.
        {"#pragma P\n#version 100\ntechnique T {\n#ifdef P\n pass A " + pass +
             "\n#endif\n#ifdef 100\n pass B " + pass + "\n#endif\n}",
         {"T.A"}},
        // Nested: the inner else belongs to the inner ifdef.
        {"technique T {\n#ifdef NO\n#ifdef NO2\n pass A " + pass + "\n#else\n pass B " + pass +
             "\n#endif\n pass C " + pass + "\n#else\n pass D " + pass + "\n#endif\n}",
         {"T.D"}},
    };
    for (const Row& row : rows) {
        Files files;
        Loaded loaded;
        load(files, row.text, loaded);
        // Checked without stopping the test, so the remaining rows still run after a failure.
        EXPECT_EQ(loaded.error, "") << row.text;
        EXPECT_EQ(passNames(loaded), row.passes) << row.text;
    }
}

TEST(EffectReaderTest, DefinesAreCopiedToEveryLaterShaderSourceOutermostFirst) {
    Files files;
    Loaded loaded;
    load(files,
         "#define ENABLE_MOVEUV\ntechnique T {\n #pragma optimize\n pass A {\n  #define LOCAL\n  " + kPass +
             "\n }\n pass B { " + kPass + " }\n}",
         loaded);
    ASSERT_EQ(loaded.error, "");
    const auto& passes = loaded.outline.techniques[0].passes;
    EXPECT_EQ(passes[0].vertexSource, "#define ENABLE_MOVEUV\n#pragma optimize\n#define LOCAL\nvoid main() {}\n");
    EXPECT_EQ(passes[0].pixelSource, passes[0].vertexSource);
    // LOCAL ended with pass A, so pass B gets the two outer lines only.
    EXPECT_EQ(passes[1].vertexSource, "#define ENABLE_MOVEUV\n#pragma optimize\nvoid main() {}\n");
    // The effect declares no vector itself. The entry comes with ENABLE_MOVEUV and starts at zero,
    // and there is just one although the sources of both passes contain the define.
    ASSERT_EQ(loaded.outline.vectors.size(), 1u);
    EXPECT_EQ(loaded.outline.vectors[0].first, "TEX0_OFFSET");
    EXPECT_EQ(loaded.outline.vectors[0].second, math::float4(0, 0, 0, 0));
}

TEST(EffectReaderTest, ADirectiveHasExactlyOneValue) {
    Files files;
    Loaded loaded;
    // A directive takes a single word, so a define cannot be given a value. What follows it is
    // read as ordinary effect text, here a property that ends too early.
    load(files, "#define NAME 1", loaded);
    // The 1 is left as the start of a property.
    EXPECT_EQ(loaded.error, "Error in effect: fx/t.fx\n\nLine 1: Unexpected EOF while parsing property");
}

TEST(EffectReaderTest, IncludesExpandRelativeToTheTopFile) {
    Files files;
    files.files["fx/common.fxh"] = "#define COMMON\n";
    // The pass comes from a file in fx/lib, yet its shaders are still found as fx/v.glsl and
    // fx/f.glsl, because the folder of the top file counts.
    files.files["fx/lib/pass.fxh"] = "pass A { " + kPass + " }";
    files.files["fx/lib/light.glsl"] = "// light\n";
    // An include inside an included file is found relative to the top file too.
    files.files["fx/lit.glsl"] = "#include \"lib/light.glsl\"\nvoid main() {}\n";
    Loaded loaded;
    load(files,
         "#include \"common.fxh\"\ntechnique T {\n#ifdef COMMON\n#include \"lib/pass.fxh\"\n#endif\n pass B { "
         "VertexShader = lit.glsl ; PixelShader = f.glsl ; } }",
         loaded);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(passNames(loaded), (std::vector<std::string>{"T.A", "T.B"}));
    // COMMON was defined in an included file and still reaches the shader as a file-level define.
    // The empty line comes from two line breaks: the one that ends light.glsl and the one after
    // the #include itself.
    EXPECT_EQ(loaded.outline.techniques[0].passes[1].vertexSource, "#define COMMON\n// light\n\nvoid main() {}\n");
}

TEST(EffectReaderTest, AnIncludeInAGLSLCommentIsText) {
    Files files;
    // Covers a line comment, a block comment that ends on the same line as a real #include, and a
    // line comment that ends with the text and not with a line break. Only part.glsl may be
    // expanded.
    const std::string commented =
        "// #include \"gone.glsl\"\n/* a block\n #include \"gone.glsl\" */ #include \"part.glsl\"\n"
        "float y; // #include \"gone.glsl\"";
    files.files["fx/lit.glsl"] = commented;
    files.files["fx/part.glsl"] = "float x;";
    Loaded loaded;
    load(files, "technique T { pass P { VertexShader = lit.glsl ; PixelShader = f.glsl ; } }", loaded);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.outline.techniques[0].passes[0].vertexSource,
              "// #include \"gone.glsl\"\n/* a block\n #include \"gone.glsl\" */ float x;\n"
              "float y; // #include \"gone.glsl\"");
    // The unchanged text alone would not prove this: the file must not even be asked for.
    EXPECT_EQ(std::count(files.reads.begin(), files.reads.end(), "fx/gone.glsl"), 0);
    // The effect file itself has no comments: there the words are a directive.
    load(files, "// #include \"gone.fxh\"", loaded);
    // Reusing the same Loaded works here because the first load left its error empty and this one
    // fails, which overwrites it.
    EXPECT_EQ(loaded.error, "Cannot open fx/gone.fxh");
}

TEST(EffectReaderTest, TheSameFileTwiceSideBySideIsNoCycle) {
    Files files;
    // A file counts as a cycle only while it is still being expanded. The first part.glsl is
    // finished before the second begins, so both are inserted. Remembering each file ever read
    // would refuse this.
    files.files["fx/twice.glsl"] = "#include \"part.glsl\"\n#include \"part.glsl\"\nvoid main() {}\n";
    files.files["fx/part.glsl"] = "float x;";
    Loaded loaded;
    load(files, "technique T { pass P { VertexShader = twice.glsl ; PixelShader = f.glsl ; } }", loaded);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.outline.techniques[0].passes[0].vertexSource, "float x;\nfloat x;\nvoid main() {}\n");
}

TEST(EffectReaderTest, IncludeErrors) {
    struct Row {
        // Files added to the two default shaders for this row, keyed by their full path.
        std::map<std::string, std::string> extra;
        std::string text;
        std::string error;
    };
    // A malformed #include or an unclosed quote is reported with the file that contains it, such
    // as fx/a.fxh. A cycle is reported with the file the expansion started from: in the chain t,
    // a, b, a the message names fx/t.fx and the repeated a.fxh, although b.fxh holds the closing
    // #include. For a shader the expansion starts at the shader, so loop.glsl is named there. The
    // path sub/../../x goes down one folder and up two, which leaves the effect's folder.
    const Row rows[] = {
        // Errors of the effect file's own includes are not wrapped.
        {{}, "#include \"a.fxh", "File fx/t.fx: Malformed #include!"},
        {{}, "#include a.fxh\"\n\"", "File fx/t.fx: Malformed #include!"},
        {{{"fx/a.fxh", "#include \"b\n\""}}, "#include \"a.fxh\"", "File fx/a.fxh: Malformed #include!"},
        {{}, "#include \"t.fx\"", "File fx/t.fx contains cyclic dependencies (t.fx) which are not supported!"},
        {{{"fx/a.fxh", "#include \"b.fxh\""}, {"fx/b.fxh", "#include \"a.fxh\""}},
         "#include \"a.fxh\"",
         "File fx/t.fx contains cyclic dependencies (a.fxh) which are not supported!"},
        {{}, "#include \"../secret\"", "File fx/t.fx: Unsafe path ../secret in #include!"},
        {{}, "#include \"/etc/passwd\"", "File fx/t.fx: Unsafe path /etc/passwd in #include!"},
        {{}, "#include \"sub/../../x\"", "File fx/t.fx: Unsafe path sub/../../x in #include!"},
        {{}, "#include \"missing.fxh\"", "Cannot open fx/missing.fxh"},
        // In a shader source they are effect errors.
        {{{"fx/loop.glsl", "#include \"loop.glsl\""}},
         "technique T { pass P { VertexShader = loop.glsl ;",
         "Error in effect: fx/t.fx\n\nFile fx/loop.glsl contains cyclic dependencies (loop.glsl) which are not "
         "supported!"},
    };
    for (const Row& row : rows) {
        Files files;
        for (const auto& [path, text] : row.extra) files.files[path] = text;
        Loaded loaded;
        load(files, row.text, loaded);
        EXPECT_EQ(loaded.error, row.error) << row.text;
    }
}

TEST(EffectReaderTest, IncludesThatMultiplyAreCutOffBySize) {
    Files files;
    // Each level includes the next twice: 2^30 copies of the last one unless something stops it.
    for (int i = 0; i < 30; ++i)
        files.files["fx/l" + std::to_string(i) + ".fxh"] = "#include \"l" + std::to_string(i + 1) +
                                                          ".fxh\"\n#include \"l" + std::to_string(i + 1) + ".fxh\"\n";
    // Ten bytes times 2^30 copies would be about 10.7 GB. No chain from l0 to l30 repeats a name,
    // so the check for cycles cannot stop this.
    files.files["fx/l30.fxh"] = "0123456789";
    Loaded loaded;
    load(files, "#include \"l0.fxh\"", loaded);
    // The limit is 4 * 1024 * 1024 bytes. It has to apply while the text grows; a check after the
    // full expansion would come too late.
    EXPECT_EQ(loaded.error, "File fx/t.fx: Text with its includes is larger than 4194304 bytes!");
}

TEST(EffectReaderTest, ConfinedPaths) {
    // Two dots matter only as a whole path component, so "a..b.glsl" and "..a" are ordinary names.
    for (const char* ok : {"a.glsl", "sub/a.glsl", "a..b.glsl", "./a.glsl", "..a"})
        EXPECT_TRUE(EffectReader::isConfinedPath(ok)) << ok;
    // "a/.." is refused although it does not climb above the starting folder, so a ".." component
    // is enough by itself. Backslashes count as separators and a colon is refused too, which
    // covers Windows paths on each platform. The empty path names no file.
    for (const char* bad : {"", "..", "../a", "a/../../b", "/a", "\\a", "a\\..\\b", "c:a", "a/.."})
        EXPECT_FALSE(EffectReader::isConfinedPath(bad)) << bad;
}

}  // namespace
