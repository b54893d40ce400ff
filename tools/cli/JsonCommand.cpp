#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/io/FileInputStream.h"
#include "engine/io/Streams.h"
#include "engine/util/JSON.h"
#include "tools/cli/Command.h"

namespace {

// Reads a JSON file through our parser and prints it through our writer.
int json(const std::vector<std::string>& args) {
    bool indent = false;
    std::string path;
    for (const std::string& a : args) {
        if (a == "--indent") {
            indent = true;
        } else if (path.empty() && (a.empty() || a[0] != '-' || a == "-")) {
            path = a;
        } else {
            std::fprintf(stderr, "usage: tessel json [--indent] FILE\n");
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: tessel json [--indent] FILE\n");
        return 2;
    }
    try {
        util::JSON value;
        if (path == "-") {
            std::string text;
            char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
            value.parse(text);
        } else {
            io::FileInputStream in(path);
            value.parse(io::readAllText(in));
        }
        std::string text = value.toString(indent ? 1 : 0);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel json: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("json", "[--indent] FILE",
               "parse a JSON file (- for standard input) and print it compact or indented", json);
