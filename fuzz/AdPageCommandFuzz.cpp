// Any bytes as the commands an ad's page sends its web view ("js-call:" text,
// one command a line, the first line choosing the standard and the layout),
// and as its UI properties: nothing throws or crashes, an inline ad's frame
// stays on the screen, and no text of the page reaches the page's scripts
// other than the container's own events.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/ads/HVTWebViewController.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/webview/ScriptedPageBackend.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Quiet : qcs::ads::HVTWebViewControllerDelegate {
    void onWebViewHidden() override {}
    void onWebViewExpanded() override {}
    void onWebViewCollapsed() override {}
    void onWebViewLinkClicked(const std::string&) override {}
    void onQuilmTrackEvent(const std::string&, const std::string&) override {}
    void onWebViewPageLoaded(bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using C = qcs::ads::HVTWebViewController;
    static const bool screen = [] {
        C::setMainScreenSize(C::Size{480, 320});
        return true;
    }();
    (void)screen;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t eol = input.find('\n');
    const std::string first = input.substr(0, eol);
    pf::ScriptedPageBackend::Scope pages;
    Quiet quiet;
    {
        lang::Ptr<C> controller(new C(&quiet));
        controller->setRichMediaStandard(first.find("quilm") != std::string::npos ? "quilm" : "mraid");
        if (first.find("full") == std::string::npos) controller->setPosition(10, 20, 320, 50);
        if (first.rfind("{", 0) == 0) controller->setUIProperties(first);
        controller->loadHTML("<p>ad</p>");
        auto* page = static_cast<pf::ScriptedPageBackend*>(controller->getBackend());
        page->finishLoad("");
        controller->present();
        lang::event::process(1.0f);
        while (eol != std::string::npos) {
            const size_t next = input.find('\n', eol + 1);
            const std::string command = input.substr(eol + 1, next == std::string::npos ? std::string::npos : next - eol - 1);
            page->request("js-call:" + command, pf::WebViewBackend::NAVIGATION_OTHER);
            for (pf::ScriptedPageBackend* p : {page, static_cast<pf::ScriptedPageBackend*>(
                                                         controller->getSecondPart() ? controller->getSecondPart()->getBackend()
                                                                                     : nullptr)}) {
                if (p == nullptr) continue;
                p->finishLoad("");
            }
            if (!controller->isFullScreen() && controller->isVisible()) {
                const pf::WebViewBackend::Frame f = controller->getBackend()->getFrame();
                check(f.x >= 0 && f.y >= 0 && f.width >= 1 && f.height >= 1);
                check(f.x + f.width <= 480 && f.y + f.height <= 320);
            }
            lang::event::process(0.5f);
            eol = next;
        }
        // Only the container's events reached the page.
        for (const std::string& script : page->getScripts())
            check(script.rfind("window.mraidbridge.", 0) == 0 || script.rfind("if (typeof Quilm", 0) == 0 ||
                  script.rfind("(function (window)", 0) == 0);
    }
    lang::event::process(10.0f);
    return 0;
}
