#include "engine/io/SchemeRegistry.h"

#include <map>
#include <mutex>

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
    if (r.defaultsRegistered) return;
    r.defaultsRegistered = true;
    r.inputs["file"] = openFile;
    r.inputs["bundle"] = openBundle;
    r.inputs["appdata"] = openAppData;
    r.outputs["file"] = writeFile;
    r.outputs["appdata"] = writeAppData;
}

URI resolveVfs(const Registry& r, const URI& original, const URI& u, int depth) {
    if (!u.getScheme().empty() && u.getScheme() != "vfs") return u;
    if (depth >= kMaxMountDepth)
        throw IOException(lang::Format("Mount cycle while resolving vfs path \"{0}\"", original.toString()));
    const std::string& path = u.getPath();
    std::string prefix = path;
    while (!prefix.empty()) {
        auto it = r.mounts.find(prefix);
        if (it != r.mounts.end()) {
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

void mount(const URI& target, const std::string& mountPoint) {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    registerDefaults(r);
    r.mounts[mountPoint] = target;
}

URI resolveVfs(const URI& uri) {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    return resolveVfs(r, uri, uri, 0);
}

void clearMountsForTesting() {
    Registry& r = registry();
    std::lock_guard<lang::Mutex> hold(r.lock);
    r.mounts.clear();
}

}  // namespace io
