#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/gr/EffectBuilder.h"

namespace gr {

// Reads an effect file (".fx") into an EffectBuilder.
//
// The text is a list of word tokens split at NUL, blanks, tabs, CR, LF and
// the one-character tokens '#', ';', '=', '{', '}'; there are no comments,
// quotes or escapes. #include "name" is expanded textually before
// tokenising (relative to the top file's folder; in shader sources not
// inside GLSL comments); #define, #pragma and #version lines are collected
// per scope (file, technique, pass) and copied to the top of every shader
// source compiled after them; #ifdef / #else / #endif select tokens, and an
// #ifdef must be closed. At file level stand "name = value ;" properties and
// techniques; an effect has at least one technique and a technique at least
// one pass; a pass holds "VertexShader = file ;", "PixelShader = file ;" and
// render-state lines.
//
// Includes form a chain: a file that includes one of the files it is
// included from is refused as a cycle, while the same file may be included
// twice side by side. Include names and shader file names must stay inside
// the effect's folder (no "..", no absolute path).
class EffectReader {
public:
    // Reads a whole file; throws (io::IOException) when it cannot.
    using FileLoader = std::function<std::string(const std::string& path)>;

    // Largest text, after include expansion, of one effect file or shader source.
    static constexpr size_t MAX_TEXT_SIZE = size_t(4) << 20;
    // Deepest chain of nested includes.
    static constexpr int MAX_INCLUDE_DEPTH = 32;

    explicit EffectReader(EffectBuilder& builder, FileLoader loader = readBundleFile);

    // Reads, tokenises and parses the effect at path. A parse failure
    // (including the builder's errors and those of reading shader sources)
    // clears the builder and is thrown as gr::GraphicsException
    // "Error in effect: {0}\n\n{1}"; failures reading the effect file itself
    // and expanding its includes pass through unchanged.
    void load(const std::string& path);

    // The file at path with each prelude line (and a newline) in front, its
    // includes expanded, and a terminating NUL.
    void readEffectFile(const std::string& path, const std::vector<std::string>& prelude, std::vector<char>& text);
    // The same for a GLSL source: an #include inside a // or /* */ comment
    // stays as it is.
    void readShaderSource(const std::string& path, const std::vector<std::string>& prelude, std::vector<char>& text);

    // Tokens up to the text's terminating NUL, each with its line (from 1).
    static void tokenize(const char* text, std::vector<std::string>& tokens, std::vector<int>& lines);

    void parseEffect(const std::string& effectPath, const std::vector<std::string>& tokens,
                     const std::vector<int>& lines);

    // The bundle file (io::BundleInputStream) at path.
    static std::string readBundleFile(const std::string& path);

    // Whether a file name from an effect stays inside its folder.
    static bool isConfinedPath(const std::string& name);

private:
    void readText(const std::string& path, const std::vector<std::string>& prelude, std::vector<char>& text,
                  bool glsl);
    void expandIncludes(const std::string& topPath, const std::string& filePath, std::string& text,
                        std::vector<std::string>& chain, size_t& budget, bool glsl);

    EffectBuilder& m_builder;
    FileLoader m_loader;
};

}  // namespace gr
