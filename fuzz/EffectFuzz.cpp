// The effect-file reader (include expansion, tokenizer, preprocessor and
// parser) on arbitrary text, over an outline builder: no GL. The input is the
// effect file, optionally followed by more files, each introduced by a line
// "@@@ NAME" (a path under the effect's folder "fx/").
// Properties: nothing crashes; failures are lang::Exceptions with a message;
// a failed effect is left empty; a loaded one has every pass linked with both
// shaders; tokens are never empty and their lines never go down.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/EffectReader.h"
#include "engine/gr/gles2/GL_EffectOutline.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"

namespace {

std::map<std::string, std::string> splitFiles(const std::string& input) {
    std::map<std::string, std::string> files;
    std::string name = "fx/t.fx";
    size_t pos = 0;
    for (;;) {
        const size_t next = input.find("\n@@@ ", pos);
        const std::string body = input.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        files.emplace(name, body);
        if (next == std::string::npos) break;
        const size_t nameStart = next + 5;
        const size_t lineEnd = input.find('\n', nameStart);
        name = "fx/" + input.substr(nameStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - nameStart);
        if (lineEnd == std::string::npos) {
            files.emplace(name, "");
            break;
        }
        pos = lineEnd + 1;
    }
    return files;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::map<std::string, std::string> files = splitFiles(input);

    std::vector<std::string> tokens;
    std::vector<int> lines;
    gr::EffectReader::tokenize(files.at("fx/t.fx").c_str(), tokens, lines);
    check(tokens.size() == lines.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        check(!tokens[i].empty());
        check(i == 0 || lines[i] >= lines[i - 1]);
    }

    gr::gles2::GL_EffectOutline outline;
    gr::EffectReader reader(outline, [&files](const std::string& path) {
        auto it = files.find(path);
        if (it == files.end()) throw io::IOException(lang::Format("Cannot open {0}", path));
        return it->second;
    });
    try {
        reader.load("fx/t.fx");
    } catch (const lang::Exception& e) {
        check(e.what()[0] != '\0');
        // Errors of the parse leave the effect cleared (those of the file's own includes come first).
        if (std::string(e.what()).rfind("Error in effect: ", 0) == 0) check(outline.techniques.empty());
        return 0;
    }
    for (const auto& technique : outline.techniques) {
        for (const auto& pass : technique.passes) {
            check(pass.linked);
            check(!pass.vertexShader.empty() && !pass.pixelShader.empty());
        }
    }
    return 0;
}
