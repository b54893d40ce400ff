// Path names, URIs and root confinement on arbitrary text. The first byte
// picks a split point: text before it is a folder, after it a name.
// Properties: nothing crashes; failures are io::IOException; a path that
// checkRelativePath accepts never leaves its root.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/io/AppFolders.h"
#include "engine/io/IOException.h"
#include "engine/io/PathName.h"
#include "engine/io/SchemeRegistry.h"
#include "engine/io/URI.h"

namespace {

bool hasDotDotSegment(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = data[0] % (text.size() + 1);
    std::string folder = text.substr(0, split), name = text.substr(split);

    try {
        io::PathName p(folder, name);
        io::PathName parent = p.getParent();
        (void)p.getFileName();
        io::PathName copy(parent);
        (void)copy.getExtension();
    } catch (const io::IOException&) {
    }

    io::URI u(text);
    (void)u.getPathSegments();
    (void)u.normalize();
    (void)io::URI(folder).resolve(io::URI(name));

    const std::string root = "/fuzz/root/";
    bool accepted = true;
    try {
        io::checkRelativePath(name);
    } catch (const io::IOException&) {
        accepted = false;
    }
    if (accepted) {
        std::string full;
        try {
            full = io::rootPath(root, name);
        } catch (const io::IOException&) {
            return 0;  // too long for a path name
        }
        if (full.compare(0, root.size() - 1, root, 0, root.size() - 1) != 0 ||
            hasDotDotSegment(full.substr(root.size() - 1)))
            std::abort();
    }

    try {
        (void)io::resolveVfs(u);
    } catch (const io::IOException&) {
    }
    return 0;
}
