/*
 * Plays a page from memory: what native code asks is appended to lists, and the test's page
 * actions go straight to the delegate. A load never finishes by itself, so didFinishLoad comes
 * only when the test calls finishLoad. Scope hooks these pages into WebViewBackend::create.
 */
#include "engine/pf/webview/ScriptedPageBackend.h"

#include <memory>

namespace pf {

void ScriptedPageBackend::finishLoad(const std::string& title) {
    // The delegate may drop the last outside reference during the call; keep holds this object
    // until the method returns.
    lang::Ptr<ScriptedPageBackend> keep(this);
    m_title = title;
    if (getDelegate()) getDelegate()->didFinishLoad();
}

void ScriptedPageBackend::failLoad(const std::string& domain, int code) {
    lang::Ptr<ScriptedPageBackend> keep(this);
    if (getDelegate()) getDelegate()->didFailLoad(Error{domain, code});
}

bool ScriptedPageBackend::request(const std::string& url, NavigationType type) {
    lang::Ptr<ScriptedPageBackend> keep(this);
    if (!getDelegate()) return false;
    const bool allowed = getDelegate()->shouldStartLoad(url, type);
    // Only the request is recorded: m_url stays, so a test whose page has moved also calls
    // setPageURL.
    if (allowed) m_navigations.push_back(url);
    return allowed;
}

void ScriptedPageBackend::loadRequest(const std::string& url) {
    m_loads.push_back("load " + url);
    m_url = url;
}

void ScriptedPageBackend::loadHTMLString(const std::string& html, const std::string& baseURL) {
    m_lastHTML = html;
    m_loads.push_back("html " + baseURL);
    m_url = baseURL.empty() ? "about:blank" : baseURL;
}

void ScriptedPageBackend::reload() {
    m_loads.push_back("reload");
}

void ScriptedPageBackend::stopLoading() {
    m_loads.push_back("stop");
}

void ScriptedPageBackend::goBack() {
    if (m_canGoBack) m_loads.push_back("back");
}

void ScriptedPageBackend::goForward() {
    if (m_canGoForward) m_loads.push_back("forward");
}

std::optional<std::string> ScriptedPageBackend::evaluateScript(const std::string& script) {
    lang::Ptr<ScriptedPageBackend> keep(this);
    m_scripts.push_back(script);
    // Answered before the evaluator, which therefore never sees this exact script.
    if (script == "document.title") return m_title;
    if (m_evaluator) return m_evaluator(script);
    return std::nullopt;
}

ScriptedPageBackend::Scope::Scope()
    : m_pages(std::make_shared<std::vector<lang::Ptr<ScriptedPageBackend>>>()), m_scale(std::make_shared<float>(1.0f)) {
    // The lambda shares the list and scale instead of capturing this. The scale is read at each
    // creation, so pages already made keep theirs.
    auto pages = m_pages;
    auto scale = m_scale;
    WebViewBackend::setFactory([pages, scale]() -> lang::Ptr<WebViewBackend> {
        lang::Ptr<ScriptedPageBackend> page(new ScriptedPageBackend());
        page->setScreenScale(*scale);
        pages->push_back(page);
        return page;
    });
}

ScriptedPageBackend::Scope::~Scope() {
    WebViewBackend::setFactory(nullptr);
}

}  // namespace pf
