/*
 * Loads an effect file and replays it as calls on an EffectBuilder. load() reads the text, expands
 * its includes, splits it into tokens with line numbers and hands them to parseEffect(), a state
 * machine over file, technique and pass. Shader files are read in the middle of parsing, when a
 * pass names them, with the defines then in scope placed in front of their text. Loading the
 * effect file and loading a shader share readText() and expandIncludes(), so the size, depth, path
 * and cycle limits apply to both. Parse errors and builder errors clear the builder and come out
 * as one GraphicsException that names the effect.
 */
#include "engine/gr/EffectReader.h"

#include <cstring>

#include "engine/gr/GraphicsException.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/PathName.h"
#include "engine/lang/Exception.h"

namespace gr {

namespace {

// NUL counts as a separator so that the word scan in tokenize() stops at the end of the text.
// Quotes and comment marks are not in the list and therefore become part of ordinary words.
bool isSeparator(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';' || c == '=' ||
           c == '{' || c == '}';
}

// Separators that are also tokens in their own right. tokenize() asks this only about characters
// that isSeparator() accepts, so a new one has to be added to both lists.
bool isSingle(char c) {
    return c == '#' || c == ';' || c == '=' || c == '{' || c == '}';
}

// A name or value is malformed when it is one of the one-character tokens.
bool malformed(const std::string& token) {
    return token.size() == 1 && isSingle(token[0]);
}

std::string folderOf(const std::string& path) {
    return io::PathName(path).getParent().toString();
}

// An empty folder is handled apart, since putting "/" before the name would turn a relative path
// into a rooted one. The cycle check compares paths as strings, so the starting file and its
// includes are all built here.
std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return io::PathName(name).toString();
    return io::PathName(folder + "/" + name).toString();
}

std::string fileNameOf(const std::string& path) {
    return io::PathName(path).getFileName();
}

// The next "#include" at or after pos; in GLSL, one inside a // or /* */
// comment is text, not a directive.
size_t findInclude(const std::string& text, size_t pos, bool glsl) {
    static const char kDirective[] = "#include";
    // Effect text has no comment handling, so a directive behind // is expanded there too.
    if (!glsl) return text.find(kDirective, pos);
    for (size_t i = pos; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Stops on the line break itself; the loop's increment then moves past it. A comment
            // that runs to the end of the text means there is no further directive.
            i = text.find_first_of("\r\n", i);
            if (i == std::string::npos) return i;
        } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) return i;
            ++i;
        } else if (text.compare(i, sizeof kDirective - 1, kDirective) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace

EffectReader::EffectReader(EffectBuilder& builder, FileLoader loader)
    : m_builder(builder), m_loader(std::move(loader)) {}

// Reads in 4096-byte pieces until read() returns zero or less. The size is tested after each
// piece, so an oversized file is given up at most one piece beyond the limit instead of being read
// whole.
std::string EffectReader::readBundleFile(const std::string& path) {
    lang::Ptr<io::InputStream> in(new io::BundleInputStream(path));
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const int n = in->read(buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
        if (bytes.size() > MAX_TEXT_SIZE)
            throw GraphicsException(lang::Format("File {0} is larger than {1} bytes", path,
                                                 std::to_string(MAX_TEXT_SIZE)));
    }
    return bytes;
}

// Accepts only relative names that do not climb: empty names, a leading slash or backslash, a
// colon, a NUL and any ".." segment are refused. Both slash kinds split segments. "lib/../x" is
// refused because its second segment is exactly "..", while "a..b/c" passes.
bool EffectReader::isConfinedPath(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// Replaces each #include in text by the file it names, expanding that file recursively first.
// Names resolve against the folder of topPath and not of the including file: if "fx/a" includes
// "lib/b" and that includes "c", the last one is "fx/c". Everything from the directive to the end
// of its line is replaced; text before it on the line stays.
void EffectReader::expandIncludes(const std::string& topPath, const std::string& filePath, std::string& text,
                                  std::vector<std::string>& chain, size_t& budget, bool glsl) {
    const size_t directiveLength = sizeof "#include" - 1;
    size_t pos = 0;
    for (;;) {
        const size_t at = findInclude(text, pos, glsl);
        if (at == std::string::npos) return;
        // Both quotes must lie on the directive's own line; otherwise a quote further down the
        // file would be taken for the name.
        size_t lineEnd = text.find_first_of("\r\n", at);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const size_t open = text.find('"', at + directiveLength);
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (open == std::string::npos || open >= lineEnd || close == std::string::npos || close >= lineEnd)
            throw GraphicsException(lang::Format("File {0}: Malformed #include!", filePath));
        const std::string name = text.substr(open + 1, close - open - 1);
        if (!isConfinedPath(name))
            throw GraphicsException(lang::Format("File {0}: Unsafe path {1} in #include!", filePath, name));
        const std::string includePath = join(folderOf(topPath), name);
        // The chain holds only the files currently being expanded, so including one file twice
        // side by side is allowed, while including an ancestor is an error.
        for (const std::string& ancestor : chain)
            if (ancestor == includePath)
                throw GraphicsException(
                    lang::Format("File {0} contains cyclic dependencies ({1}) which are not supported!", topPath,
                                 name));
        // The chain already contains the top file, so its size equals the level of the include
        // about to be loaded. Levels up to and including MAX_INCLUDE_DEPTH are accepted.
        if (int(chain.size()) > MAX_INCLUDE_DEPTH)
            throw GraphicsException(lang::Format("File {0}: Includes nested deeper than {1}!", topPath,
                                                 std::to_string(MAX_INCLUDE_DEPTH)));
        std::string included = m_loader(includePath);
        chain.push_back(includePath);
        expandIncludes(topPath, includePath, included, chain, budget, glsl);
        chain.pop_back();
        // Only growth is charged: 100 bytes replacing a 20-byte directive cost 80. The budget is
        // shared by all levels and never refunded, and nested text is charged again as part of the
        // file that holds it, so the limit can be reached before the final text is that large. The
        // comparison before the subtraction keeps the unsigned budget from wrapping.
        const size_t removed = lineEnd - at;
        if (included.size() > removed && included.size() - removed > budget)
            throw GraphicsException(lang::Format("File {0}: Text with its includes is larger than {1} bytes!",
                                                 topPath, std::to_string(MAX_TEXT_SIZE)));
        if (included.size() > removed) budget -= included.size() - removed;
        text.replace(at, removed, included);
        // The inserted text has been expanded already, so the search goes on behind it.
        pos = at + included.size();
    }
}

void EffectReader::readEffectFile(const std::string& path, const std::vector<std::string>& prelude,
                                  std::vector<char>& text) {
    readText(path, prelude, text, false);
}

void EffectReader::readShaderSource(const std::string& path, const std::vector<std::string>& prelude,
                                    std::vector<char>& text) {
    readText(path, prelude, text, true);
}

// Joins the prelude lines and the file, expands the includes and ends the result with a NUL, which
// tokenize() needs to find the end. The prelude comes first so that its directives precede all of
// the file's own text.
void EffectReader::readText(const std::string& path, const std::vector<std::string>& prelude, std::vector<char>& text,
                            bool glsl) {
    std::string body;
    for (const std::string& line : prelude) {
        body += line;
        body += '\n';
    }
    body += m_loader(path);
    // Has to precede the budget subtraction, which would otherwise wrap to a huge value.
    if (body.size() > MAX_TEXT_SIZE)
        throw GraphicsException(
            lang::Format("File {0}: Text is larger than {1} bytes!", path, std::to_string(MAX_TEXT_SIZE)));
    // The chain starts with the file itself, so a file that includes itself is caught at the first
    // level.
    std::vector<std::string> chain{join(folderOf(path), fileNameOf(path))};
    size_t budget = MAX_TEXT_SIZE - body.size();
    expandIncludes(path, path, body, chain, budget, glsl);
    text.assign(body.begin(), body.end());
    text.push_back('\0');
}

// Fills two parallel lists, so lines[k] is the line of tokens[k]. "sort = none;" gives the four
// tokens sort, =, none and ;. Only '\n' advances the line, so "\r\n" counts once. Lines are
// counted in the expanded text, which means included lines shift the numbers that follow them.
void EffectReader::tokenize(const char* text, std::vector<std::string>& tokens, std::vector<int>& lines) {
    int line = 1;
    const char* p = text;
    while (*p) {
        const char c = *p;
        if (isSeparator(c)) {
            if (isSingle(c)) {
                tokens.emplace_back(1, c);
                lines.push_back(line);
            } else if (c == '\n') {
                ++line;
            }
            ++p;
            continue;
        }
        const char* start = p;
        while (!isSeparator(*p)) ++p;
        tokens.emplace_back(start, p);
        lines.push_back(line);
    }
}

// Walks the tokens once and calls the builder as it goes, so techniques may already exist when an
// error is found; load() clears them. Each fail() throws, which is why the code after a check can
// rely on what was checked.
void EffectReader::parseEffect(const std::string& effectPath, const std::vector<std::string>& tokens,
                               const std::vector<int>& lines) {
    enum State { STATE_FILE, STATE_TECHNIQUE, STATE_PASS };
    State state = STATE_FILE;
    // One list of directive lines per open scope: file, technique and pass. The closing brace
    // drops the innermost list, so a define made inside a pass is gone for the next pass, while a
    // file-level one lasts to the end.
    std::vector<std::vector<std::string>> defines(1);
    bool hasVertexShader = false, hasPixelShader = false;
    size_t technique = 0;  // token of the technique being parsed
    int passes = 0;        // of that technique
    int techniques = 0;
    const size_t n = tokens.size();
    const std::string folder = folderOf(effectPath);
    auto lineOf = [&](size_t k) { return std::to_string(lines[k]); };
    auto fail = [](const lang::Format& message) { throw GraphicsException(message); };

    // "name = value ;" starting at i; checks in the order EOF, name, '=', value, ';'.
    auto property = [&](size_t i, const char* eofMessage) {
        // This check has to come first, as the later ones read up to three tokens ahead.
        if (i + 3 >= n) fail(lang::Format(eofMessage, lineOf(i)));
        if (malformed(tokens[i])) fail(lang::Format("Line {0}: Malformed name '{1}' for property!", lineOf(i), tokens[i]));
        if (tokens[i + 1] != "=")
            fail(lang::Format("Line {0}: Malformed property! Expecting '=' instead of {1}", lineOf(i), tokens[i + 1]));
        if (malformed(tokens[i + 2]))
            fail(lang::Format("Line {0}: Malformed value '{1}' for property!", lineOf(i), tokens[i + 2]));
        if (tokens[i + 3] != ";")
            fail(lang::Format("Line {0}: Malformed property! Expecting ';' instead of {1}", lineOf(i), tokens[i + 3]));
    };
    // "technique NAME {" or "pass NAME {" at i.
    auto opening = [&](size_t i, const char* what) {
        if (i + 2 >= n) fail(lang::Format(std::string("Line {0}: Unexpected EOF while parsing '") + what + "'", lineOf(i)));
        if (malformed(tokens[i + 1]))
            fail(lang::Format(std::string("Line {0}: Malformed or missing name '{1}' for '") + what + "'", lineOf(i),
                              tokens[i + 1]));
        if (tokens[i + 2] != "{")
            fail(lang::Format("Line {0}: Expected '{1}' instead of: {2}", lineOf(i), "{", tokens[i + 2]));
    };
    // The #ifdef directives whose branch is being parsed: their token index.
    std::vector<size_t> openIfdefs;
    auto unterminated = [&](size_t ifdef) {
        fail(lang::Format("Line {0}: #ifdef {1} is not closed by #endif", lineOf(ifdef),
                          ifdef + 2 < n ? tokens[ifdef + 2] : std::string()));
    };
    // Skips the branch of the #ifdef at token ifdef to just after the ending
    // word ("else" or "endif" at depth 0); elseEnded tells which one ended it.
    auto skip = [&](size_t ifdef, size_t j, bool elseEnds, bool& elseEnded) {
        // Counts nested #ifdef blocks, so an inner "else" or "endif" does not end the outer
        // branch. Skipped tokens are not validated and reach neither the builder nor the defines.
        int depth = 0;
        while (j < n) {
            const std::string& t = tokens[j];
            if (depth < 1 && (t == "endif" || (elseEnds && t == "else"))) {
                elseEnded = t == "else";
                return j + 1;
            }
            if (t == "ifdef") ++depth;
            else if (t == "endif") --depth;
            ++j;
        }
        unterminated(ifdef);
        return j;
    };
    // A "#define FOG" line carries its name from character 8, right after "#define ". All open
    // scopes are searched, so a pass sees the defines of its technique and of the file.
    auto isDefined = [&](const std::string& name) {
        for (const auto& list : defines)
            for (const std::string& line : list)
                if (line.size() > 8 && line.compare(8, std::string::npos, name) == 0) return true;
        return false;
    };
    // Shader paths are relative to the effect file's folder. The prelude is gathered from the
    // outermost scope inwards at the moment the shader line is read, so a define further down the
    // pass does not reach this shader. property() must have accepted the line first, because
    // tokens[i + 2] is read unchecked.
    auto compile = [&](size_t i, bool vertex) {
        const std::string& value = tokens[i + 2];
        if (!isConfinedPath(value))
            fail(lang::Format("Line {0}: Unsafe shader path {1}!", lineOf(i), value));
        const std::string path = join(folder, value);
        std::vector<std::string> prelude;
        for (const auto& list : defines) prelude.insert(prelude.end(), list.begin(), list.end());
        std::vector<char> source;
        readShaderSource(path, prelude, source);
        if (vertex)
            m_builder.compileVertexShader(source, path);
        else
            m_builder.compileFragmentShader(source, path);
    };

    size_t i = 0;
    while (i < n) {
        const std::string& token = tokens[i];
        // Directives are handled before the state switch, so they are accepted at file level, in a
        // technique and in a pass.
        if (token == "#") {
            const std::string eof = "Line {0}: Unexpected EOF while parsing pre-prosessor directive";
            if (i + 1 >= n) fail(lang::Format(eof, lineOf(i)));
            const std::string& directive = tokens[i + 1];
            if (directive == "define" || directive == "pragma" || directive == "version") {
                if (i + 2 >= n) fail(lang::Format(eof, lineOf(i)));
                const std::string& value = tokens[i + 2];
                defines.back().push_back("#" + directive + " " + value);
                if (value == "ENABLE_MOVEUV") m_builder.setVector("TEX0_OFFSET", math::float4(0, 0, 0, 0));
                // Covers '#', the directive and exactly one value token. In "#define N 4" the 4 is
                // left over and is read as the start of the next statement.
                i += 3;
            } else if (directive == "ifdef") {
                if (i + 2 >= n) fail(lang::Format(eof, lineOf(i)));
                // Starts as true so that a taken branch is recorded as open. When the name is
                // undefined, skip() overwrites it: a branch that ended at "else" stays open until
                // its #endif, and one that ended at "endif" is finished and not recorded.
                bool elseEnded = true;
                const size_t ifdef = i;
                i = isDefined(tokens[i + 2]) ? i + 3 : skip(ifdef, i + 3, true, elseEnded);
                // Taken, or its #else taken: open until its #endif.
                if (elseEnded) openIfdefs.push_back(ifdef);
            } else if (directive == "else" || directive == "endif") {
                if (openIfdefs.empty())
                    fail(lang::Format("Line {0}: #{1} without #ifdef", lineOf(i), directive));
                const size_t ifdef = openIfdefs.back();
                openIfdefs.pop_back();
                bool elseEnded = false;
                // Reaching #else here means the branch before it was parsed, so the rest is
                // skipped up to the matching #endif. An #endif only closes the block.
                i = directive == "else" ? skip(ifdef, i + 2, false, elseEnded) : i + 2;
            } else {
                fail(lang::Format("Line {0}: Unsupported pre-prosessor directive {1}", lineOf(i), directive));
            }
            continue;
        }
        switch (state) {
            case STATE_FILE:
                if (token == "}") fail(lang::Format("Line {0}: Unexpected '{1}' encountered", lineOf(i), "}"));
                if (token == "technique") {
                    opening(i, "technique");
                    m_builder.addTechnique(tokens[i + 1]);
                    defines.emplace_back();
                    // Remembers the opening token so that a technique without a pass is reported
                    // at its own line and not at its closing brace.
                    technique = i;
                    passes = 0;
                    ++techniques;
                    i += 3;
                    state = STATE_TECHNIQUE;
                    break;
                }
                property(i, "Line {0}: Unexpected EOF while parsing property");
                m_builder.setProperty(tokens[i], tokens[i + 2]);
                i += 4;
                break;
            case STATE_TECHNIQUE:
                if (token == "}") {
                    // A technique draws nothing without a pass.
                    if (passes == 0)
                        fail(lang::Format("Line {0}: Technique '{1}' has no pass!", lineOf(technique),
                                          tokens[technique + 1]));
                    defines.pop_back();
                    i += 1;
                    state = STATE_FILE;
                    break;
                }
                if (token == "pass") {
                    opening(i, "pass");
                    m_builder.addPass(tokens[i + 1]);
                    ++passes;
                    defines.emplace_back();
                    // Cleared for each pass, so that a shader of an earlier pass cannot satisfy
                    // the check at this pass's closing brace.
                    hasVertexShader = hasPixelShader = false;
                    i += 3;
                    state = STATE_PASS;
                    break;
                }
                fail(lang::Format("Line {0}: Unexpected token '{1}', expecting 'pass'", lineOf(i), token));
                break;
            case STATE_PASS:
                if (token == "}") {
                    // Both shaders must have been compiled before linkPass(), which links the two
                    // of the current pass.
                    if (!hasVertexShader) fail(lang::Format("Line {0}: Pass missing vertex shader!", lineOf(i)));
                    if (!hasPixelShader) fail(lang::Format("Line {0}: Pass missing pixel shader!", lineOf(i)));
                    m_builder.linkPass();
                    defines.pop_back();
                    hasVertexShader = hasPixelShader = false;
                    i += 1;
                    state = STATE_TECHNIQUE;
                    break;
                }
                property(i, "Line {0}: Unexpected EOF while parsing pass property");
                // The two shader keys are matched exactly, including case; any other key goes to
                // the builder as a render state. Shaders are compiled at once, in the order in
                // which they are written.
                if (token == "VertexShader") {
                    compile(i, true);
                    hasVertexShader = true;
                } else if (token == "PixelShader") {
                    compile(i, false);
                    hasPixelShader = true;
                } else {
                    m_builder.setPassState(token, tokens[i + 2]);
                }
                i += 4;
                break;
        }
    }
    // Running out of tokens is only valid at file level, with every brace and #ifdef closed and at
    // least one technique seen. For open #ifdef blocks the innermost one is reported.
    if (state != STATE_FILE) fail(lang::Format("Unexpected EOF while parsing file"));
    if (!openIfdefs.empty()) unterminated(openIfdefs.back());
    if (techniques == 0) fail(lang::Format("The effect has no technique"));
}

void EffectReader::load(const std::string& path) {
    std::vector<char> text;
    readEffectFile(path, {}, text);
    std::vector<std::string> tokens;
    std::vector<int> lines;
    tokenize(text.data(), tokens, lines);
    // Comes after reading and tokenizing, so a file that cannot be read leaves the builder's
    // earlier contents in place, and its error passes through without the prefix added below.
    m_builder.clear();
    try {
        parseEffect(path, tokens, lines);
    } catch (const lang::Exception& e) {
        // Removes the techniques and passes built before the error, so a failed parse does not
        // leave half an effect behind. Only lang::Exception and its subclasses are handled here;
        // other exceptions pass through without this clearing.
        m_builder.clear();
        throw GraphicsException(lang::Format("Error in effect: {0}\n\n{1}", path, e.what()));
    }
}

}  // namespace gr
