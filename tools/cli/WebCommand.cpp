/*
 * Renders one web page, from an address or a local HTML file, into an image file. web() picks the
 * subcommand and passes the remaining arguments to webShot(), which fills a PageShot from them,
 * creates an offscreen window and a GL context of the same size, lets the shot render into that
 * context and captures the screen. Bad arguments return 2 before any window exists; failures to
 * read or render return 1.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gr/gles2/GL_Context.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/PageShot.h"
#include "testing/HeadlessGL.h"
#include "tools/cli/Command.h"

namespace {

const char* kWebUsage =
    "usage: tessel web shot URL|FILE.html OUT.png [--size WxH] [--wait-ms N] [--script JS] [--timeout-ms N]\n";

// Options and the two positional arguments may come in any order, and a repeated option overrides
// the earlier one. An option that lacks its value fails the `hasValue` tests and ends in the
// branch for unknown options.
int webShot(const std::vector<std::string>& args) {
    pf::PageShot shot;
    std::string source, out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::printf("%s", kWebUsage);
            std::printf("Renders the page headless in the real web engine (WPE WebKit), draws it with the\n"
                        "renderer on an offscreen GLES2 context and writes the picture (PNG by the extension).\n"
                        "A FILE.html is loaded as text; an address must be https, or http to loopback.\n");
            return 0;
        }
        if (a == "--size" && hasValue) {
            char tail = 0;
            // The trailing %c catches leftovers: "800x600" converts two items and passes,
            // "800x600px" converts three and is refused. Each side must be 1 to 4096.
            if (std::sscanf(args[++i].c_str(), "%dx%d%c", &shot.width, &shot.height, &tail) != 2 || shot.width < 1 ||
                shot.height < 1 || shot.width > 4096 || shot.height > 4096) {
                std::fprintf(stderr, "tessel web shot: bad size %s\n%s", args[i].c_str(), kWebUsage);
                return 2;
            }
        } else if ((a == "--wait-ms" || a == "--timeout-ms") && hasValue) {
            char* end = nullptr;
            const long ms = std::strtol(args[++i].c_str(), &end, 10);
            // A number too large for long comes back from strtol as LONG_MAX and fails the upper
            // bound, so the cast to int below loses nothing.
            if (end == args[i].c_str() || *end != 0 || ms < 0 || ms > 600000) {
                std::fprintf(stderr, "tessel web shot: bad %s %s\n%s", a.c_str(), args[i].c_str(), kWebUsage);
                return 2;
            }
            if (a == "--wait-ms")
                shot.waitMs = int(ms);
            else
                shot.timeoutSeconds = double(ms) / 1000.0;
        } else if (a == "--script" && hasValue) {
            // The value is taken as it is, even when it begins with a dash.
            shot.script = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "%s", kWebUsage);
            return 2;
        } else if (source.empty()) {
            source = a;
        } else if (out.empty()) {
            out = a;
        } else {
            std::fprintf(stderr, "%s", kWebUsage);
            return 2;
        }
    }
    if (source.empty() || out.empty()) {
        std::fprintf(stderr, "%s", kWebUsage);
        return 2;
    }
    // Anything without "://" is treated as a file name.
    if (source.find("://") == std::string::npos) {
        std::ifstream in(source, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // An empty file passes this test: inserting no characters sets the fail bit on `text`, not
        // on `in`. Only a file that could not be opened or read is reported.
        if (!in) {
            std::fprintf(stderr, "tessel web shot: cannot read %s\n", source.c_str());
            return 1;
        }
        shot.html = text.str();
        shot.url = "about:blank";
        // Keeps `html` non-empty for an empty file, so the shot still carries a document of its
        // own.
        if (shot.html.empty()) shot.html = "<!DOCTYPE html>";
    } else {
        shot.url = source;
    }
    try {
        // The final 0 keeps a value the caller has already set. It has to happen before the window
        // is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Declared before the context, so it is destroyed after it.
        testing_support::HeadlessGL window(shot.width, shot.height);
        lang::Ptr<gr::gles2::GL_Context> context(
            gr::gles2::GL_Context::create(shot.width, shot.height, 0, nullptr));
        std::string why;
        if (!shot.render(*context, why)) {
            std::fprintf(stderr, "tessel web shot: %s\n", why.c_str());
            return 1;
        }
        context->captureScreen(out);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel web shot: %s\n", e.what());
        return 1;
    }
}

int web(const std::vector<std::string>& args) {
    // Without arguments the same text is printed, but the status is 2, since nothing was asked
    // for.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::printf("%s", kWebUsage);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "shot") return webShot(std::vector<std::string>(args.begin() + 1, args.end()));
    std::fprintf(stderr, "tessel web: unknown subcommand %s\n%s", args[0].c_str(), kWebUsage);
    return 2;
}

}  // namespace

// A static object, so the command is registered before main() looks it up.
static cli::Registrar webCommand(cli::Command{
    "web", "shot URL|FILE.html OUT.png [--size WxH] [--wait-ms N] [--script JS] [--timeout-ms N]",
    "render a page in the real web engine headless and write the picture", web});
