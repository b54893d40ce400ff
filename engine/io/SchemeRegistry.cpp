/*
 * Turns a URI into an open stream by replacing virtual folders with their mount targets and then
 * calling the factory registered for the resulting scheme. One process-wide Registry holds the
 * factories and mounts, and its lock guards each access to them. The openers look up everything
 * under the lock, copy out the resolved URI and the factory pointer, and call the factory after
 * releasing it. A "vfs" path is folded and checked before each mount lookup, so the text added to
 * a target has no ".." segment left.
 */
#include "engine/io/SchemeRegistry.h"

#include <map>
#include <mutex>
#include <vector>

#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/FileInputStream.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/IOException.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/String.h"

namespace io {

namespace {

// Counts replacements along one resolution: the sixteenth may still lead to a real scheme, but a
// further "vfs" result is taken for a cycle.
constexpr int kMaxMountDepth = 16;

const std::string& pathOf(const URI& uri) {
    return uri.isOpaque() ? uri.getSchemeSpecificPart() : uri.getPath();
}

InputStream* openFile(const URI& uri) {
    return new FileInputStream(pathOf(uri));
}
InputStream* openBundle(const URI& uri) {
    return new BundleInputStream(pathOf(uri));
}
InputStream* openAppData(const URI& uri) {
    return new AppDataInputStream(pathOf(uri));
}
OutputStream* writeFile(const URI& uri) {
    return new FileOutputStream(pathOf(uri));
}
OutputStream* writeAppData(const URI& uri) {
    return new AppDataOutputStream(pathOf(uri));
}

struct Registry {
    std::map<std::string, InputFactory> inputs;
    std::map<std::string, OutputFactory> outputs;
    std::map<std::string, URI> mounts;
    bool defaultsRegistered = false;
    lang::Mutex lock;
};

// Never destroyed: streams may still be opened while the process ends.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// Call with the lock held.
void registerDefaults(Registry& r) {
    // The registering functions call this before storing their own factory, so a replacement for
    // "file", say, is not overwritten by the defaults later.
    if (r.defaultsRegistered) return;
    r.defaultsRegistered = true;
    r.inputs["file"] = openFile;
    r.inputs["bundle"] = openBundle;
    r.inputs["appdata"] = openAppData;
    r.outputs["file"] = writeFile;
    r.outputs["appdata"] = writeAppData;
}

[[noreturn]] void refuseVfs(const URI& u) {
    throw IOException(lang::Format("Refusing path \"{0}\" outside its mount point", u.toString()));
}

// Whether a segment still holds a ".." once read the way a target may read
// it: backslashes are separators to the file streams, and a server decodes
// "%2e" to "." and may take "%2f" and "%5c" for separators.
bool hidesDotDot(const std::string& segment) {
    std::string decoded;
    for (size_t i = 0; i < segment.size(); ++i) {
        char c = segment[i];
        if (c == '%' && i + 2 < segment.size()) {
            // Setting bit 0x20 lower-cases the second hex digit, so "%2E" and "%2e" are read
            // alike.
            char hi = segment[i + 1], lo = static_cast<char>(segment[i + 2] | 0x20);
            if (hi == '2' && lo == 'e') c = '.';
            if ((hi == '2' && lo == 'f') || (hi == '5' && lo == 'c')) c = '/';
            // A changed c means an escape was recognised, and its two digits are skipped; other
            // escapes stay as they are.
            if (c != '%') i += 2;
        }
        decoded += c == '\\' ? '/' : c;
    }
    // Whole pieces are compared, so "a..b" passes, while "a%2f%2E%2e" decodes to "a/.." and its
    // second piece matches.
    for (size_t b = 0; b <= decoded.size();) {
        size_t e = decoded.find('/', b);
        if (e == std::string::npos) e = decoded.size();
        if (decoded.compare(b, e - b, "..") == 0) return true;
        b = e + 1;
    }
    return false;
}

// A "vfs" path with its "." and ".." segments folded and its empty segments
// dropped, before any mount prefix is looked for. A ".." that would climb
// above the top ("/") is refused, and so is one hidden from the folding (see
// hidesDotDot), so what follows a mount point can never climb out of the
// mount's target, whatever its scheme: a "file" target is confined as a
// root is.
std::string foldVfsPath(const URI& u) {
    const std::string& path = u.getPath();
    // System calls take C strings and would stop at the NUL, opening another name than the one
    // checked here.
    if (path.find('\0') != std::string::npos) refuseVfs(u);
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> kept;
    size_t start = absolute ? 1 : 0;
    // Remembers a trailing slash, which the loop would lose as an empty segment but which a mount
    // point such as "/levels/" needs to match.
    bool endsInFolder = path.empty() || path.back() == '/';
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        bool last = end == path.size();
        if (segment == "." || segment == "..") {
            if (segment == "..") {
                // Holds for relative paths as well: "a/../../b" is refused at its second "..".
                if (kept.empty()) refuseVfs(u);
                kept.pop_back();
            }
            // A final "." or ".." names a folder, so "/a/b/.." becomes "/a/".
            if (last) endsInFolder = true;
            continue;
        }
        if (segment.empty()) continue;
        if (hidesDotDot(segment)) refuseVfs(u);
        kept.push_back(segment);
    }
    std::string folded = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) folded += '/';
        folded += kept[i];
    }
    // With nothing kept, the result is already "/" or empty, and another slash would spoil it.
    if (endsInFolder && !kept.empty()) folded += '/';
    return folded;
}

// Call with the lock held, as it reads the mounts. The original URI is passed down only for the
// cycle message; u is the URI reached so far, and one without a scheme counts as "vfs".
URI resolveVfs(const Registry& r, const URI& original, const URI& u, int depth) {
    if (!u.getScheme().empty() && u.getScheme() != "vfs") return u;
    if (depth >= kMaxMountDepth)
        throw IOException(lang::Format("Mount cycle while resolving vfs path \"{0}\"", original.toString()));
    const std::string path = foldVfsPath(u);
    std::string prefix = path;
    // Tries the whole path, then each folder above it, longest first: "/levels/one/a.png",
    // "/levels/one/", "/levels/", "/". All but the first try end in "/".
    while (!prefix.empty()) {
        auto it = r.mounts.find(prefix);
        if (it != r.mounts.end()) {
            // Plain concatenation: with "/levels/" mounted on "file:data/", "/levels/one/a.png"
            // becomes "file:data/one/a.png". A folder target therefore needs its own closing
            // slash.
            URI next(it->second.toString() + path.substr(prefix.size()));
            return resolveVfs(r, original, next, depth + 1);
        }
        prefix.pop_back();
        size_t slash = prefix.rfind('/');
        if (slash == std::string::npos) break;
        prefix.resize(slash + 1);
    }
    throw IOException(lang::Format("Unable to resolve vfs path \"{0}\"", u.toString()));
}

}  // namespace

lang::Ptr<InputStream> openURI(const URI& uri) {
    Registry& r = registry();
    URI resolved;
    InputFactory factory = nullptr;
    {
        // Covers only the lookups. An exception from resolveVfs releases the lock too, and a
        // factory replaced afterwards does not affect this open.
        std::lock_guard<lang::Mutex> hold(r.lock);
        registerDefaults(r);
        resolved = resolveVfs(r, uri, uri, 0);
        auto it = r.inputs.find(resolved.getScheme());
        if (it != r.inputs.end()) factory = it->second;
    }
    if (!factory)
        throw IOException(lang::Format("Unsupported read scheme: \"{0}\" while trying to open: \"{1}\"",
                                       resolved.getScheme(), resolved.toString()));
    lang::Ptr<InputStream> stream(factory(resolved));
    if (!stream) throw IOException(lang::Format("Failed to open {0}", resolved.toString()));
    return stream;
}

lang::Ptr<OutputStream> openURIForWriting(const URI& uri) {
    Registry& r = registry();
    URI resolved;
    OutputFactory factory = nullptr;
    {
        std::lock_guard<lang::Mutex> hold(r.lock);
        registerDefaults(r);
        resolved = resolveVfs(r, uri, uri, 0);
        // "bundle" has no default output factory, so writing to it ends in the exception below
        // unless one is registered.
        auto it = r.outputs.find(resolved.getScheme());
        if (it != r.outputs.end()) factory = it->second;
    }
    if (!factory)
        throw IOException(lang::Format("Unsupported write scheme: \"{0}\" while trying to open: \"{1}\"",
                                       resolved.getScheme(), resolved.toString()));
    lang::Ptr<OutputStream> stream(factory(resolved));
    if (!stream) throw IOException(lang::Format("Failed to open {0} for writing", resolved.toString()));
    return stream;
}

void registerInputScheme(const std::string& scheme, InputFactory factory) {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    registerDefaults(r);
    r.inputs[lang::toLowerCase(scheme)] = factory;
}

void registerOutputScheme(const std::string& scheme, OutputFactory factory) {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    registerDefaults(r);
    r.outputs[lang::toLowerCase(scheme)] = factory;
}

// The mount point is compared as text with folded paths, so it has to be written in folded form.
// Without a closing slash it matches only a path equal to it, not the files below.
void mount(const URI& target, const std::string& mountPoint) {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    registerDefaults(r);
    r.mounts[mountPoint] = target;
}

// Needs no default factories, because resolving reads only the mounts.
URI resolveVfs(const URI& uri) {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    return resolveVfs(r, uri, uri, 0);
}

// Registered factories stay, including those that replaced a default.
void clearMountsForTesting() {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    r.mounts.clear();
}

}  // namespace io
