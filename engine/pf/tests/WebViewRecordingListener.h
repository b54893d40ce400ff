#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/pf/WebView.h"
#include "engine/pf/WebViewListener.h"

namespace pf_test {

// Records what a web view tells its listener, one line an event, and hands
// the page's calls to onCall when set.
class RecordingListener : public pf::WebViewListener {
public:
    void onWebViewPageLoaded(bool success, const std::string& title, pf::WebView*) override {
        record.push_back(std::string("loaded ") + (success ? "1 " : "0 ") + title);
    }
    int onWebViewLinkClicked(const std::string& url, pf::WebView*) override {
        record.push_back("link " + url);
        return 1;
    }
    void onWebViewCallFromJavaScript(const std::string& call, pf::WebView* v) override {
        record.push_back("call " + call);
        if (onCall) onCall(call, v);
    }
    std::vector<std::string> record;
    std::function<void(const std::string&, pf::WebView*)> onCall;
};

}  // namespace pf_test
