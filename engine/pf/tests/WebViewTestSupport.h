#pragma once

#include <string>
#include <vector>

#include "engine/io/AppFolders.h"
#include "engine/pf/webview/WebViewExternalBrowser.h"
#include "testing/TempDir.h"

namespace pftest {

// Links that would leave the app are recorded instead while it lives.
struct OpenedLinks {
    OpenedLinks() {
        pf::WebViewExternalBrowser::setOpener([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    ~OpenedLinks() { pf::WebViewExternalBrowser::setOpener(nullptr); }
    OpenedLinks(const OpenedLinks&) = delete;
    OpenedLinks& operator=(const OpenedLinks&) = delete;
    std::vector<std::string> urls;
};

// A temporary folder that is the bundle root while it lives.
struct BundleRoot {
    BundleRoot() : saved(io::getBundleRoot()) { io::setBundleRoot(dir.path() + "/"); }
    ~BundleRoot() { io::setBundleRoot(saved); }
    BundleRoot(const BundleRoot&) = delete;
    BundleRoot& operator=(const BundleRoot&) = delete;
    std::string file(const std::string& name) const { return dir.file(name); }
    const std::string& path() const { return dir.path(); }

    testing_support::TempDir dir;
    std::string saved;
};

}  // namespace pftest
