#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lang/Ptr.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace pf {

// A page that a test plays: it records what native code asks of it and
// acts as the test says (a load finishes or fails, the user clicks a link,
// the page navigates or calls the bridge). Nothing runs by itself.
class ScriptedPageBackend : public WebViewBackend {
public:
    ScriptedPageBackend() = default;

    // What native code asked, in order: "load URL", "html BASEURL",
    // "reload", "stop", "back", "forward".
    const std::vector<std::string>& getLoads() const { return m_loads; }
    // The HTML of the last loadHTMLString.
    const std::string& getLastHTML() const { return m_lastHTML; }
    // Every script evaluated in the page, in order.
    const std::vector<std::string>& getScripts() const { return m_scripts; }
    // Requests the delegate allowed, in order.
    const std::vector<std::string>& getNavigations() const { return m_navigations; }

    // The page's title, the answer to "document.title".
    void setTitle(const std::string& title) { m_title = title; }
    // Answers every other script (default: no text).
    using Evaluator = std::function<std::optional<std::string>(const std::string&)>;
    void setEvaluator(Evaluator evaluator) { m_evaluator = std::move(evaluator); }

    // Page actions; each reports to the delegate now.
    void finishLoad(const std::string& title);
    void failLoad(const std::string& domain, int code);
    // Whether the delegate let the request load.
    bool request(const std::string& url, NavigationType type);
    bool clickLink(const std::string& url) { return request(url, NAVIGATION_LINK_CLICKED); }
    bool navigateByScript(const std::string& url) { return request(url, NAVIGATION_OTHER); }

    void loadRequest(const std::string& url) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void reload() override;
    void stopLoading() override;
    // The history is what the test says it is; going back or forward is
    // recorded only.
    bool canGoBack() const override { return m_canGoBack; }
    bool canGoForward() const override { return m_canGoForward; }
    void goBack() override;
    void goForward() override;
    void setHistory(bool canGoBack, bool canGoForward) {
        m_canGoBack = canGoBack;
        m_canGoForward = canGoForward;
    }
    std::optional<std::string> evaluateScript(const std::string& script) override;
    // The page's address: the last URL or base URL native code loaded
    // ("about:blank" before), or what the test says the page went to.
    std::string getPageURL() const override { return m_url; }
    void setPageURL(const std::string& url) { m_url = url; }

    // The screen scale the page reports (default 1).
    void setScreenScale(float scale) { m_scale = scale; }
    float getScreenScale() const override { return m_scale; }

    // Installs a factory of scripted pages for its lifetime and keeps every
    // page it made, in order.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        const std::vector<lang::Ptr<ScriptedPageBackend>>& pages() const { return *m_pages; }
        ScriptedPageBackend* last() const { return m_pages->empty() ? nullptr : m_pages->back().get(); }
        // The screen scale of the pages made from now on.
        void setScreenScale(float scale) { *m_scale = scale; }

    private:
        std::shared_ptr<std::vector<lang::Ptr<ScriptedPageBackend>>> m_pages;
        std::shared_ptr<float> m_scale;
    };

private:
    std::vector<std::string> m_loads;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_navigations;
    std::string m_lastHTML;
    std::string m_title;
    std::string m_url = "about:blank";
    Evaluator m_evaluator;
    float m_scale = 1.0f;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
};

}  // namespace pf
