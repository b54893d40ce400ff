/*
 * Stores a folder in an environment variable as an absolute path, which stays right when the
 * current folder changes.
 */
#include "tools/cli/RootFolders.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace cli {

void setRootVariable(const char* name, const std::string& folder) {
    // An empty folder leaves the variable untouched.
    if (folder.empty()) return;
    std::string absolute = folder;
    if (absolute[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("cannot read the current folder");
        absolute = std::string(cwd) + "/" + folder;
    }
    setenv(name, absolute.c_str(), 1);
}

}  // namespace cli
