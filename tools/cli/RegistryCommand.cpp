/*
 * Shows, reads or changes a settings registry, a JSON tree belonging to an app-data folder. The
 * folder is chosen first, since the accessor is created after it and supplies the root that all
 * three subcommands start from. A path is then followed one member name at a time; show and get
 * print indented JSON, while set replaces the value and commits it. The exit status is 0 on
 * success, 1 for a caught exception and 2 for bad usage.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/AppFolders.h"
#include "engine/util/JSON.h"
#include "engine/util/RegistryAccessor.h"
#include "tools/cli/Command.h"

namespace {

const char* const kUsage =
    "usage: tessel registry [--appdata DIR] show | get PATH | set PATH VALUE\n"
    "  PATH is member names joined by '/', e.g. tessel/installationID;\n"
    "  VALUE is a JSON value (number, true, null, \"text\", [..], {..}) or else taken as text.\n"
    "  The app-data folder is DIR, else $TESSEL_APPDATA_ROOT, else the user's default.\n";

// Empty parts are kept: "a/b" gives "a" and "b", "a//b" has an empty name in the middle, and an
// empty path gives one empty name. There is no escape, so a member whose name contains '/' cannot
// be reached.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The brackets let a bare value be parsed as an array's only element: 5 becomes [5] and yields the
// number 5. Text that does not parse, or gives more than one element such as 1,2, is stored as a
// string. To store the string 5, the quotes must be part of the argument.
util::JSON valueFromText(const std::string& text) {
    util::JSON wrapped;
    try {
        wrapped.parse("[" + text + "]");
        if (wrapped.getArray().size() == 1) return wrapped.getArray()[0];
    } catch (const util::JSON::JSONException&) {
    }
    return util::JSON(text);
}

int registry(const std::vector<std::string>& args) {
    std::string appData;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        // As the last argument, with no folder after it, --appdata is treated like an ordinary
        // argument.
        if (args[i] == "--appdata" && i + 1 < args.size())
            appData = args[++i];
        else
            rest.push_back(args[i]);
    }
    if (rest.empty() || (rest[0] == "show" && rest.size() != 1) || (rest[0] == "get" && rest.size() != 2) ||
        (rest[0] == "set" && rest.size() != 3) ||
        (rest[0] != "show" && rest[0] != "get" && rest[0] != "set")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        if (!appData.empty())
            io::setAppDataRoot(appData + "/");
        else
            io::initDefaultRoots();
        util::RegistryAccessor accessor;
        util::JSON& root = accessor.getRoot();
        std::string out;
        if (rest[0] == "show") {
            out = root.toString(1);
        } else if (rest[0] == "get") {
            const util::JSON* node = &root;
            for (const std::string& name : splitPath(rest[1])) node = &node->get(name);
            out = node->toString(1);
        } else {
            util::JSON* node = &root;
            // The walk keeps a pointer into the tree, so the assignment below changes the registry
            // itself and not a copy.
            for (const std::string& name : splitPath(rest[1])) node = &(*node)[name];
            *node = valueFromText(rest[2]);
            // Saved here, so that a save that fails is this command's failure.
            accessor.commit();
            return 0;
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel registry: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("registry", "[--appdata DIR] show | get PATH | set PATH VALUE",
               "print, read or change the settings registry of an app-data folder", registry);
