#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/io/FileInputStream.h"
#include "engine/util/JSON.h"
#include "tools/cli/Command.h"

namespace {

// The whole text of a file, or of standard input for "-", in one string.
std::string readText(const std::string& path) {
    std::string text;
    char buffer[65536];
    if (path == "-") {
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
        return text;
    }
    io::FileInputStream in(path);
    // Sized up front, so that a large file is not copied as the string grows.
    int size = in.available();
    if (size > 0) text.reserve(static_cast<size_t>(size));
    int n;
    while ((n = in.read(buffer, static_cast<int>(sizeof buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Reads a JSON file through our parser and prints it through our writer.
int json(const std::vector<std::string>& args) {
    bool indent = false;
    std::string path;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: tessel json [--indent] FILE\n"
                "Parses a JSON file (- for standard input) and prints it, compact or indented.\n");
            return 0;
        }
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
        {
            // The text is let go before the output is made: only one of the
            // two is held beside the value.
            std::string text = readText(path);
            value.parse(text);
        }
        const std::string text = value.toString(indent ? 1 : 0);
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "tessel json: writing the output failed\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel json: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("json", "[--indent] FILE",
               "parse a JSON file (- for standard input) and print it compact or indented", json);
