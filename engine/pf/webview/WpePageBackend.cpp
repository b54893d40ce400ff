#include "engine/pf/webview/WpePageBackend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>
#include <wpe/webkit.h>

#include "engine/framework/App.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/lang/Log.h"
#include "engine/pf/webview/WpePort.h"

namespace pf {

namespace {

const char* const TAG = "WebView";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string schemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::string();
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// The address without its query and fragment: they may carry tokens.
std::string printable(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

// An http(s) address as the engine gives it back for one we passed: scheme
// and host in lower case, no default port, "/" for an empty path. Others
// are left as they are.
std::string normalised(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if ((scheme != "http" && scheme != "https") || url.compare(scheme.size(), 3, "://") != 0) return url;
    const std::size_t hostStart = scheme.size() + 3;
    const std::size_t hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    std::string authority = url.substr(hostStart, hostEnd - hostStart);
    const std::size_t at = authority.rfind('@');
    const std::size_t nameStart = at == std::string::npos ? 0 : at + 1;
    for (std::size_t i = nameStart; i < authority.size(); ++i)
        authority[i] = char(std::tolower(static_cast<unsigned char>(authority[i])));
    const std::string defaultPort = scheme == "http" ? ":80" : ":443";
    if (authority.size() > defaultPort.size() &&
        authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0 &&
        authority.find(']', authority.size() - defaultPort.size()) == std::string::npos)
        authority.resize(authority.size() - defaultPort.size());
    std::string rest = url.substr(hostEnd);
    if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
    return scheme + "://" + authority + rest;
}

}  // namespace

// The process-wide half: the web context, the live pages, the pump.
struct WpeEngine {
    WebKitWebContext* context = nullptr;
    std::vector<WpePageBackend*> pages;
    framework::MainLoop* loop = nullptr;
    framework::MainLoop::TimerId timer = 0;
    // Ticks of the pump so far: the script waiting starts afresh in a new
    // one.
    uint64_t tick = 1;
    // Script waiting left in tick waitTick, to every page together.
    double waitLeft = WpePageBackend::SCRIPT_WAIT_SECONDS;
    uint64_t waitTick = 0;
    uint64_t frontCounter = 0;
    WpePageBackend* focused = nullptr;  // the page last touched, for keys
    std::string failure;

    static WpeEngine*& started() {
        static WpeEngine* engine = nullptr;
        return engine;
    }
    // The engine, started at the first call.
    static WpeEngine* get(std::string& why) {
        WpeEngine*& engine = started();
        static bool tried = false;
        if (!tried) {
            tried = true;
            auto* e = new WpeEngine;
            if (e->start()) {
                engine = e;
            } else {
                why = e->failure;
                lang::log::write(TAG, __FILE__, "start", __LINE__, lang::log::LEVEL_ERROR,
                                 "The web engine does not start: %s", e->failure.c_str());
                delete e;
                return nullptr;
            }
        }
        if (engine == nullptr) {
            static const char* const none = "the web engine did not start before";
            if (why.empty()) why = none;
        }
        return engine;
    }

    bool start() {
        // The engine would ask the desktop for its accessibility bus, which
        // a game's session need not have, and say so at every start; its
        // pages are pictures in our own window, which no screen reader
        // reads through that bus. An address the user set stays.
        setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 0);
        if (!WpeSurface::initialize(failure)) return false;
        // Nothing written to disk, nothing shared with other programs' data.
        // A web process that grows past the limit is ended by the engine
        // (the page hears of it as a crash, logged as over its limit).
        WebKitWebsiteDataManager* ephemeral = webkit_website_data_manager_new_ephemeral();
        WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(memory, WpePageBackend::MEMORY_LIMIT_MB);
        webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
        webkit_memory_pressure_settings_set_poll_interval(memory, 1.0);
        context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", ephemeral,
                                                  "memory-pressure-settings", memory, nullptr));
        webkit_memory_pressure_settings_free(memory);
        g_object_unref(ephemeral);
        if (context == nullptr) {
            failure = "no web context";
            return false;
        }
        // A process for each page: one that spins, swells or crashes ends
        // alone, and never stops the pages made after it.
        webkit_web_context_set_process_model(context, WEBKIT_PROCESS_MODEL_MULTIPLE_SECONDARY_PROCESSES);
        // A page still spinning when the program ends goes with it.
        std::atexit([] {
            WpeEngine* engine = started();
            if (engine == nullptr) return;
            for (WpePageBackend* page : engine->pages) page->endProcess();
        });
        // The web process in its own sandbox where the system allows it
        // (the engine leaves it out inside containers by itself).
        const char* sandbox = std::getenv("TESSEL_WEB_SANDBOX");
        webkit_web_context_set_sandbox_enabled(context, !(sandbox != nullptr && std::string(sandbox) == "0"));
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
        webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
        WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
        webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
        return true;
    }

    void add(WpePageBackend* page) {
        pages.push_back(page);
        framework::MainLoop* current = framework::MainLoop::getCurrent();
        if (current != nullptr && (timer == 0 || loop != current)) {
            if (timer != 0 && loop != nullptr) loop->cancelTimer(timer);
            loop = current;
            timer = loop->addRepeatingTimer(16667, [] { WpePageBackend::pump(); });
        }
    }

    void remove(WpePageBackend* page) {
        pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
        if (focused == page) focused = nullptr;
        if (pages.empty() && timer != 0 && loop == framework::MainLoop::getCurrent()) {
            loop->cancelTimer(timer);
            timer = 0;
            loop = nullptr;
        }
    }
};

namespace {

NetworkPageLoader::Options& loadOptions() {
    static NetworkPageLoader::Options options;
    return options;
}

}  // namespace

struct WpePageBackend::Signals {
    static WpePageBackend* page(gpointer data) { return static_cast<WpePageBackend*>(data); }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's own rules
        WpePageBackend* self = page(data);
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const std::string url = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            // No window is ever made; a link the player tapped that asks
            // for one (target=_blank) is a link click all the same, and
            // loads here when the delegate lets it.
            const bool tappedLink =
                webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                webkit_navigation_action_is_user_gesture(action);
            if (!tappedLink || self->m_closed) {
                lang::log::write(TAG, __FILE__, "decidePolicy", __LINE__, lang::log::LEVEL_INFO,
                                 "A page's new window was refused: %s", printable(url).c_str());
                return TRUE;
            }
            lang::Ptr<WpePageBackend> keep(self);
            if (self->getDelegate() != nullptr && !self->getDelegate()->shouldStartLoad(url, NAVIGATION_LINK_CLICKED))
                return TRUE;
            std::string why;
            if (self->m_closed || !allowsAddress(url, why)) return TRUE;
            self->m_ownNavigation = true;
            self->m_ownURL = url;
            webkit_web_view_load_uri(static_cast<WebKitWebView*>(self->m_view), url.c_str());
            return TRUE;
        }
        lang::Ptr<WpePageBackend> keep(self);
        // Ours: what native code itself loads (an HTML string, a reload).
        // The first decision after it consumes the mark whatever its
        // address, so a mark whose navigation never came (or came with an
        // address the engine rewrote past recognition) lets no later
        // navigation of the page past the delegate.
        const bool own = self->m_ownNavigation && normalised(url) == normalised(self->m_ownURL);
        self->m_ownNavigation = false;
        if (self->m_closed) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (own) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        auto navType = static_cast<NavigationType>(
            std::clamp(int(webkit_navigation_action_get_navigation_type(action)), 0, 5));
        // A click the page's own script makes is no click of the player's:
        // only one that came from input is a link clicked.
        if (navType == NAVIGATION_LINK_CLICKED && !webkit_navigation_action_is_user_gesture(action))
            navType = NAVIGATION_OTHER;
        const bool allowed =
            self->getDelegate() == nullptr || self->getDelegate()->shouldStartLoad(url, navType);
        if (!allowed) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        std::string why;
        if (!allowsAddress(url, why)) {
            lang::log::write(TAG, __FILE__, "decidePolicy", __LINE__, lang::log::LEVEL_WARNING,
                             "A page's navigation was refused (%s): %s", why.c_str(), printable(url).c_str());
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        WpePageBackend* self = page(data);
        if (event == WEBKIT_LOAD_STARTED) {
            // The load before, still waiting for its title, is over first.
            self->reportPendingLoad();
            self->m_failed = false;
            self->m_timedOut = false;
            ++self->m_load;
            self->m_loadTitle.clear();
            self->m_loadStartedAt = uint64_t(g_get_monotonic_time());
            return;
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            const char* uri = webkit_web_view_get_uri(view);
            if (uri != nullptr) self->m_url = uri;
            // Its process is up: from now on it must keep answering.
            self->m_committed = true;
            return;
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        self->m_loadStartedAt = 0;
        if (self->m_failed || self->m_closed) return;
        self->reportLoadWithTitle();
    }

    static void titleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
        WpePageBackend* self = page(data);
        const gchar* title = webkit_web_view_get_title(view);
        if (title != nullptr && *title != '\0') self->reportPendingLoad();
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        WpePageBackend* self = page(data);
        self->m_failed = true;
        self->m_loadStartedAt = 0;
        // The stop of a load that ran out of time: its delegate heard of it.
        if (self->m_timedOut) return TRUE;
        // A navigation refused by policy is not a failure the delegate hears of.
        if (error != nullptr && error->domain == WEBKIT_POLICY_ERROR) return TRUE;
        int code = URL_ERROR_UNKNOWN;
        if (error != nullptr && error->domain == WEBKIT_NETWORK_ERROR) {
            if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
                code = URL_ERROR_CANCELLED;
            else if (error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)
                code = URL_ERROR_UNSUPPORTED_URL;
            else if (error->code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)
                code = URL_ERROR_FILE_DOES_NOT_EXIST;
            else
                code = URL_ERROR_CANNOT_CONNECT_TO_HOST;
        } else if (error != nullptr && error->domain == G_IO_ERROR) {
            code =
                error->code == G_IO_ERROR_TIMED_OUT ? URL_ERROR_TIMED_OUT : URL_ERROR_CANNOT_CONNECT_TO_HOST;
        } else if (error != nullptr && error->domain == G_RESOLVER_ERROR) {
            code = URL_ERROR_CANNOT_CONNECT_TO_HOST;
        }
        if (code != URL_ERROR_CANCELLED)
            lang::log::write(TAG, __FILE__, "loadFailed", __LINE__, lang::log::LEVEL_WARNING,
                             "Page not loaded from %s: %s", printable(uri ? uri : "").c_str(),
                             error ? error->message : "unknown error");
        lang::Ptr<WpePageBackend> keep(self);
        if (!self->m_closed && self->getDelegate())
            self->getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, code});
        return TRUE;
    }

    static gboolean tlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                              gpointer data) {
        WpePageBackend* self = page(data);
        self->m_failed = true;
        lang::log::write(TAG, __FILE__, "tlsFailed", __LINE__, lang::log::LEVEL_WARNING,
                         "Page not loaded from %s: its certificate is not trusted (flags 0x%x)",
                         printable(uri ? uri : "").c_str(), unsigned(flags));
        lang::Ptr<WpePageBackend> keep(self);
        if (!self->m_closed && self->getDelegate())
            self->getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_SERVER_CERTIFICATE_UNTRUSTED});
        return TRUE;
    }

    // window.open: refused (decide-policy logged it).
    static WebKitWebView* create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    // The page is gone with its process (no other page shares it): it is
    // closed for good, and its delegate hears of it as of a failed load in
    // the next pump (not inside the engine's signal: the delegate may let
    // the view go).
    static void terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        WpePageBackend* self = page(data);
        lang::log::write(TAG, __FILE__, "terminated", __LINE__, lang::log::LEVEL_WARNING,
                         "The page's web process ended (%s): %s",
                         reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                         : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit"
                                                                              : "terminated",
                         printable(self->m_url).c_str());
        self->m_failed = true;
        self->m_closed = true;
        self->m_touches.clear();
    }
};

bool WpePageBackend::isAvailable(std::string& why) {
    return WpeEngine::get(why) != nullptr;
}

int WpePageBackend::getLiveCount() {
    WpeEngine* engine = WpeEngine::started();
    return engine ? int(engine->pages.size()) : 0;
}

WpePageBackend::WpePageBackend() {
    std::string why;
    m_engine = WpeEngine::get(why);
    if (m_engine == nullptr) throw std::runtime_error("the web engine is not available: " + why);
    m_surface = std::make_unique<WpeSurface>(320, 480, getScreenScale());

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-javascript", TRUE, "allow-file-access-from-file-urls", FALSE,
        "allow-universal-access-from-file-urls", FALSE, "enable-developer-extras", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-page-cache", FALSE, nullptr);
    // No related view: each page gets a web process of its own (130-170 MB
    // each), so ending one ends no other.
    auto* backend = static_cast<WebKitWebViewBackend*>(m_surface->takeViewBackend());
    GObject* view = static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context",
                                                       m_engine->context, "settings", settings, nullptr));
    g_object_unref(settings);
    m_view = view;
    g_signal_connect(view, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(Signals::titleChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(Signals::loadFailed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(Signals::tlsFailed), this);
    g_signal_connect(view, "create", G_CALLBACK(Signals::create), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(Signals::terminated), this);
    m_engine->add(this);
}

WpePageBackend::~WpePageBackend() {
    *m_alive = nullptr;
    m_engine->remove(this);
    // The surface first: the view may free the port it unhooks from.
    m_surface.reset();
    auto* view = static_cast<WebKitWebView*>(m_view);
    if (view != nullptr) {
        g_signal_handlers_disconnect_by_data(view, this);
        // Nothing of the page runs on: its load stops, and its process,
        // which runs it alone and may be stuck in its script, ends.
        webkit_web_view_stop_loading(view);
        if (m_started) webkit_web_view_terminate_web_process(view);
        g_object_unref(view);
    }
}

bool WpePageBackend::allowsAddress(const std::string& url, std::string& why) {
    if (url == "about:blank") return true;
    const std::string scheme = schemeOf(url);
    if (scheme != "http" && scheme != "https") {
        why = scheme.empty() ? "no scheme" : "the scheme " + scheme + ": is not allowed";
        return false;
    }
    Error error;
    return NetworkPageLoader::allows(loadOptions(), url, error, why);
}

void WpePageBackend::setLoadOptions(const NetworkPageLoader::Options& options) {
    loadOptions() = options;
}

void WpePageBackend::loadRequest(const std::string& url) {
    if (m_closed) return;
    std::string why;
    if (!allowsAddress(url, why)) {
        lang::log::write(TAG, __FILE__, "loadRequest", __LINE__, lang::log::LEVEL_WARNING,
                         "Page not loaded from %s: %s", printable(url).c_str(), why.c_str());
        lang::Ptr<WpePageBackend> keep(this);
        if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_UNSUPPORTED_URL});
        return;
    }
    m_ownNavigation = false;
    m_started = true;
    webkit_web_view_load_uri(static_cast<WebKitWebView*>(m_view), url.c_str());
}

void WpePageBackend::loadHTMLString(const std::string& html, const std::string& baseURL) {
    if (m_closed) return;
    m_ownNavigation = true;
    m_ownURL = baseURL.empty() ? "about:blank" : baseURL;
    m_started = true;
    webkit_web_view_load_html(static_cast<WebKitWebView*>(m_view), html.c_str(),
                              baseURL.empty() ? nullptr : baseURL.c_str());
}

void WpePageBackend::reload() {
    if (m_closed) return;
    const char* uri = webkit_web_view_get_uri(static_cast<WebKitWebView*>(m_view));
    if (uri == nullptr) return;
    m_ownNavigation = true;
    m_ownURL = uri;
    webkit_web_view_reload(static_cast<WebKitWebView*>(m_view));
}

void WpePageBackend::stopLoading() {
    if (m_view != nullptr) webkit_web_view_stop_loading(static_cast<WebKitWebView*>(m_view));
}

bool WpePageBackend::canGoBack() const {
    return m_view != nullptr && !m_closed && webkit_web_view_can_go_back(static_cast<WebKitWebView*>(m_view));
}

bool WpePageBackend::canGoForward() const {
    return m_view != nullptr && !m_closed && webkit_web_view_can_go_forward(static_cast<WebKitWebView*>(m_view));
}

// Through the delegate as every navigation of the page is: the engine asks
// its policy for a back-forward navigation too.
void WpePageBackend::goBack() {
    if (!canGoBack()) return;
    m_ownNavigation = false;
    webkit_web_view_go_back(static_cast<WebKitWebView*>(m_view));
}

void WpePageBackend::goForward() {
    if (!canGoForward()) return;
    m_ownNavigation = false;
    webkit_web_view_go_forward(static_cast<WebKitWebView*>(m_view));
}

bool WpePageBackend::isLoading() const {
    return m_view != nullptr && webkit_web_view_is_loading(static_cast<WebKitWebView*>(m_view));
}

std::string WpePageBackend::getPageURL() const {
    return m_url;
}

namespace {

// One evaluation's answer; freed by whichever of the waiter and the
// engine's callback comes last. An answer given up on counts in the page's
// unanswered calls until it arrives.
struct Answer {
    bool done = false;
    bool abandoned = false;
    std::optional<std::string> text;
    std::shared_ptr<int> unanswered;
    std::shared_ptr<uint64_t> answeredAt;                  // when the page last answered anything
    std::function<void(std::optional<std::string>)> then;  // for an answer not waited on
};

void onScriptResult(GObject* source, GAsyncResult* result, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GError* error = nullptr;
    WebKitJavascriptResult* js =
        webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (js != nullptr) {
        JSCValue* value = webkit_javascript_result_get_js_value(js);
        if (jsc_value_is_string(value) || jsc_value_is_number(value) || jsc_value_is_boolean(value)) {
            gchar* text = jsc_value_to_string(value);
            if (text != nullptr) answer->text = std::string(text);
            g_free(text);
        }
        webkit_javascript_result_unref(js);
    }
    if (error != nullptr) g_error_free(error);
    answer->done = true;
    if (answer->answeredAt) *answer->answeredAt = uint64_t(g_get_monotonic_time());
    if (answer->abandoned) {
        --*answer->unanswered;
        if (answer->then) answer->then(std::move(answer->text));
        delete answer;
    }
}

}  // namespace

std::optional<std::string> WpePageBackend::evaluateScript(const std::string& script) {
    if (m_closed || m_view == nullptr) return std::nullopt;
    // Callers that need no answer (bridge answers, events) count on the
    // script reaching the page: it is sent behind what is still out, which
    // the page runs first.
    if (*m_unanswered + *m_sent >= MAX_UNANSWERED) {
        lang::log::write(TAG, __FILE__, "evaluateScript", __LINE__, lang::log::LEVEL_WARNING,
                         "A script was not sent: the page has not answered %d before it (%s)",
                         *m_unanswered + *m_sent, printable(m_url).c_str());
        return std::nullopt;
    }
    lang::Ptr<WpePageBackend> keep(this);
    auto* answer = new Answer;
    answer->unanswered = m_unanswered;
    answer->answeredAt = m_answeredAt;
    webkit_web_view_run_javascript(static_cast<WebKitWebView*>(m_view), script.c_str(), nullptr,
                                   onScriptResult, answer);
    if (m_engine->waitTick != m_engine->tick) {
        m_engine->waitTick = m_engine->tick;
        m_engine->waitLeft = SCRIPT_WAIT_SECONDS;
    }
    // A page still busy with an earlier call is not waited on until it
    // answers: its answer would come after that one, and waiting would
    // only spend the frame.
    const double limit = *m_unanswered > 0 ? 0.0 : std::max(m_engine->waitLeft, 0.0);
    // Other signals of the engine fire while we wait: a delegate may
    // release this page meanwhile (kept alive by keep above).
    const Clock::time_point start = Clock::now();
    while (!answer->done && secondsSince(start) < limit) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(100);
    }
    m_engine->waitLeft -= secondsSince(start);
    if (!answer->done) {
        answer->abandoned = true;
        ++*m_unanswered;
        return std::nullopt;
    }
    std::optional<std::string> text = std::move(answer->text);
    delete answer;
    return text;
}

void WpePageBackend::sendScript(const std::string& script) {
    if (m_closed || m_view == nullptr) return;
    if (*m_unanswered + *m_sent >= MAX_UNANSWERED) {
        lang::log::write(TAG, __FILE__, "sendScript", __LINE__, lang::log::LEVEL_WARNING,
                         "A script was not sent: the page has not answered %d before it (%s)",
                         *m_unanswered + *m_sent, printable(m_url).c_str());
        return;
    }
    // Counted apart from the waits given up on: a later evaluation still
    // waits, as its answer comes right behind these.
    auto* answer = new Answer;
    answer->unanswered = m_sent;
    answer->answeredAt = m_answeredAt;
    answer->abandoned = true;
    ++*m_sent;
    webkit_web_view_run_javascript(static_cast<WebKitWebView*>(m_view), script.c_str(), nullptr,
                                   onScriptResult, answer);
}

std::string WpePageBackend::pageTitle() {
    if (m_closed || m_view == nullptr) return std::string();
    const gchar* title = webkit_web_view_get_title(static_cast<WebKitWebView*>(m_view));
    if (title != nullptr && *title != '\0') return std::string(title);
    return m_loadTitle;
}

void WpePageBackend::reportLoadWithTitle() {
    lang::Ptr<WpePageBackend> keep(this);
    m_loadPending = true;
    m_loadPendingSince = uint64_t(g_get_monotonic_time());
    const gchar* title = webkit_web_view_get_title(static_cast<WebKitWebView*>(m_view));
    if ((title != nullptr && *title != '\0') || *m_unanswered + *m_sent >= MAX_UNANSWERED) {
        reportPendingLoad();
        return;
    }
    auto* answer = new Answer;
    answer->unanswered = m_sent;
    answer->answeredAt = m_answeredAt;
    answer->abandoned = true;
    answer->then = [alive = m_alive, load = m_load](std::optional<std::string> text) {
        WpePageBackend* self = *alive;
        if (self == nullptr || self->m_load != load || !self->m_loadPending) return;
        self->m_loadTitle = text.value_or("");
        self->reportPendingLoad();
    };
    ++*m_sent;
    webkit_web_view_run_javascript(static_cast<WebKitWebView*>(m_view), "document.title", nullptr,
                                   onScriptResult, answer);
}

void WpePageBackend::reportPendingLoad() {
    if (!m_loadPending) return;
    m_loadPending = false;
    if (m_closed || m_failed) return;
    lang::Ptr<WpePageBackend> keep(this);
    if (getDelegate()) getDelegate()->didFinishLoad();
}

void WpePageBackend::checkStall() {
    if (m_closed) return;
    if (*m_unanswered + *m_sent == 0) {
        m_stalledSince = 0;
        return;
    }
    // A page sent a script every frame always has one out: it stalls only
    // when nothing has come back for the whole limit.
    const uint64_t now = uint64_t(g_get_monotonic_time());
    if (m_stalledSince == 0) {
        m_stalledSince = now;
        return;
    }
    const uint64_t since = std::max(m_stalledSince, *m_answeredAt);
    if (now > since && double(now - since) / 1e6 > STALL_SECONDS)
        close("its scripts have not answered for seconds");
}

void WpePageBackend::ping() {
    // Not before the page's process is up and its first load committed: a
    // cold process on a loaded machine takes seconds to start (a load that
    // never gets that far ends at its time-out).
    if (m_closed || !m_committed || m_view == nullptr || *m_unanswered + *m_sent > 0) return;
    const uint64_t now = uint64_t(g_get_monotonic_time());
    if (now - m_pingedAt < uint64_t(PING_SECONDS * 1e6)) return;
    m_pingedAt = now;
    // Whatever the page does, its process must answer this between its
    // tasks; one that does not for STALL_SECONDS is closed (checkStall).
    auto* answer = new Answer;
    answer->unanswered = m_sent;
    answer->answeredAt = m_answeredAt;
    answer->abandoned = true;
    ++*m_sent;
    webkit_web_view_run_javascript(static_cast<WebKitWebView*>(m_view), "0", nullptr, onScriptResult, answer);
}

void WpePageBackend::checkLoadTime() {
    if (m_closed || m_loadStartedAt == 0) return;
    const double limit = std::max(loadOptions().timeoutMs, 1) / 1000.0;
    const uint64_t now = uint64_t(g_get_monotonic_time());
    if (double(now - m_loadStartedAt) / 1e6 < limit) return;
    m_loadStartedAt = 0;
    m_failed = true;
    m_timedOut = true;
    m_loadPending = false;
    lang::log::write(TAG, __FILE__, "checkLoadTime", __LINE__, lang::log::LEVEL_WARNING,
                     "A page did not load within %.0f s: %s", limit, printable(m_url).c_str());
    webkit_web_view_stop_loading(static_cast<WebKitWebView*>(m_view));
    lang::Ptr<WpePageBackend> keep(this);
    if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_TIMED_OUT});
}

void WpePageBackend::endProcess() {
    if (m_view != nullptr && m_started) webkit_web_view_terminate_web_process(static_cast<WebKitWebView*>(m_view));
}

void WpePageBackend::close(const char* why) {
    if (m_closed) return;
    m_closed = true;
    lang::log::write(TAG, __FILE__, "close", __LINE__, lang::log::LEVEL_WARNING, "A page was closed: %s (%s)",
                     why, printable(m_url).c_str());
    m_touches.clear();
    auto* view = static_cast<WebKitWebView*>(m_view);
    webkit_web_view_stop_loading(view);
    // The page's process may be stuck in its script: it goes. It runs this
    // page alone, so no other page goes with it.
    webkit_web_view_terminate_web_process(view);
}

void WpePageBackend::reportGone() {
    if (m_goneReported) return;
    m_goneReported = true;
    lang::Ptr<WpePageBackend> keep(this);
    if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN});
}

void WpePageBackend::createView(const Frame& frame, bool transparentBackground) {
    WebViewBackend::createView(frame, transparentBackground);
    if (transparentBackground) {
        WebKitColor clear = {0, 0, 0, 0};
        webkit_web_view_set_background_color(static_cast<WebKitWebView*>(m_view), &clear);
    }
    resizeSurface();
    m_front = ++m_engine->frontCounter;
}

void WpePageBackend::setFrame(const Frame& frame) {
    const bool resized = frame.width != getFrame().width || frame.height != getFrame().height;
    WebViewBackend::setFrame(frame);
    if (resized) resizeSurface();
}

void WpePageBackend::resizeSurface() {
    const Frame& f = getFrame();
    m_surface->resize(int(std::lround(f.width)), int(std::lround(f.height)), getScreenScale());
}

void WpePageBackend::setAlpha(float alpha, double animationSeconds) {
    WebViewBackend::setAlpha(alpha, animationSeconds);
    m_surface->setVisible(isVisible());
}

void WpePageBackend::removeFromSuperview() {
    WebViewBackend::removeFromSuperview();
    m_surface->setVisible(false);
    m_touches.clear();
}

uint64_t WpePageBackend::getFramesReceived() const {
    return m_surface->generation();
}
const std::vector<uint8_t>& WpePageBackend::getFramePixels() const {
    return m_surface->pixels();
}
int WpePageBackend::getFrameWidth() const {
    return m_surface->frameWidth();
}
int WpePageBackend::getFrameHeight() const {
    return m_surface->frameHeight();
}

void WpePageBackend::warmDrawing(gr::Context* context) {
    if (context == nullptr) return;
    lang::Ptr<gr::Image> image(context->createImage(3, 3, 0, img::SurfaceFormat::A8R8G8B8, 0));
    if (!image) return;
    const std::vector<uint32_t> rgba(9, 0xFF808080u);
    image->setSurfaceData(0, 0, rgba.data(), 3 * 4, 0, 3, 3, img::SurfaceFormat::A8B8G8R8);
    gr::Context::RenderState& state = context->getRenderState();
    const float saved = state.alpha;
    // Shown, and fading in or out.
    for (float alpha : {1.0f, 0.5f}) {
        state.alpha = saved * alpha;
        image->drawRegion(context, 0, 0, 0, 0, 3, 3, 3, 3);
        image->drawRegion(context, 0, 0, 0, 0, 3, 3, 7, 5);
    }
    state.alpha = saved;
    context->flush();
}

void WpePageBackend::draw(gr::Context* context) {
    if (context == nullptr || m_closed || !isVisible() || m_surface->generation() == 0) return;
    const int w = m_surface->frameWidth(), h = m_surface->frameHeight();
    const uint64_t newest = m_surface->generation();
    PageImage& shown = m_images[m_shown];
    if (!shown.image || shown.image->getWidth() != w || shown.image->getHeight() != h) {
        // A new texture costs a software renderer a frame's time: the
        // second is made at the next frame that needs it, not with this one.
        shown.image = context->createImage(w, h, 0, img::SurfaceFormat::A8R8G8B8, 0);
        shown.frame = 0;
        m_images[1 - m_shown] = PageImage();
    }
    if (shown.frame != newest) {
        PageImage* next = &m_images[1 - m_shown];
        if (shown.frame == 0) {
            next = &shown;  // never drawn yet: nothing to wait for
        } else if (!next->image) {
            next->image = context->createImage(w, h, 0, img::SurfaceFormat::A8R8G8B8, 0);
            next->frame = 0;
        }
        const WpeSurface::Rows rows = m_surface->changedSince(next->frame);
        if (rows.bottom > rows.top) {
            // The engine's frames are BGRA and the texture holds RGBA:
            // swapped here in one pass, not per pixel through the general
            // converter.
            const uint8_t* bgra = m_surface->pixels().data() + std::size_t(rows.top) * std::size_t(w) * 4;
            const std::size_t n = std::size_t(rows.bottom - rows.top) * std::size_t(w);
            m_rgba.resize(n * 4);
            for (std::size_t i = 0; i < n; ++i) {
                uint32_t p;
                std::memcpy(&p, bgra + i * 4, 4);
                p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                std::memcpy(m_rgba.data() + i * 4, &p, 4);
            }
            next->image->setSurfaceData(0, rows.top, m_rgba.data(), w * 4, 0, w, rows.bottom - rows.top,
                                        img::SurfaceFormat::A8B8G8R8);
        }
        next->frame = newest;
        m_shown = int(next - m_images);
    }
    gr::Image* image = m_images[m_shown].image.get();
    const float scale = getScreenScale();
    const Frame& f = getFrame();
    gr::Context::RenderState& state = context->getRenderState();
    const float saved = state.alpha;
    state.alpha = saved * std::clamp(getAlpha(), 0.0f, 1.0f);
    image->drawRegion(context, f.x * scale, f.y * scale, 0, 0, w, h, f.width * scale, f.height * scale);
    state.alpha = saved;
}

void WpePageBackend::drawAll(gr::Context* context) {
    // Nothing to do (and nothing started) before the first page.
    WpeEngine* engine = WpeEngine::started();
    if (engine == nullptr) return;
    std::vector<WpePageBackend*> order = engine->pages;
    std::stable_sort(order.begin(), order.end(), [](const WpePageBackend* a, const WpePageBackend* b) {
        return a->m_front < b->m_front;
    });
    for (WpePageBackend* page : order)
        if (!page->isHosted()) page->draw(context);
}

bool WpePageBackend::touch(int phase, uint32_t id, float x, float y) {
    if (m_closed) return false;
    const float scale = getScreenScale();
    const Frame& f = getFrame();
    const float px = x / scale - f.x, py = y / scale - f.y;
    if (phase == 0) {
        if (!isVisible() || px < 0 || py < 0 || px >= f.width || py >= f.height) return false;
        m_touches.insert(id);
        m_engine->focused = this;
    } else if (m_touches.count(id) == 0) {
        return false;
    } else if (phase >= 2) {
        m_touches.erase(id);
    }
    const uint32_t time = uint32_t(g_get_monotonic_time() / 1000);
    m_surface->touch(phase, int(id), int(std::lround(px)), int(std::lround(py)), time);
    return true;
}

bool WpePageBackend::touchAll(int phase, uint32_t id, float x, float y) {
    // Nothing to do (and nothing started) before the first page.
    WpeEngine* engine = WpeEngine::started();
    if (engine == nullptr) return false;
    // The front-most page first.
    std::vector<WpePageBackend*> order = engine->pages;
    std::stable_sort(order.begin(), order.end(), [](const WpePageBackend* a, const WpePageBackend* b) {
        return a->m_front > b->m_front;
    });
    for (WpePageBackend* page : order)
        if (!page->isHosted() && page->touch(phase, id, x, y)) return true;
    // A touch on what lies beneath the pages takes the keys from them.
    if (phase == 0) engine->focused = nullptr;
    return false;
}

void WpePageBackend::clearKeyFocus() {
    if (WpeEngine* engine = WpeEngine::started()) engine->focused = nullptr;
}

void WpePageBackend::key(uint32_t keysym, bool pressed) {
    if (m_closed) return;
    m_surface->key(keysym, pressed, uint32_t(g_get_monotonic_time() / 1000));
}

void WpePageBackend::scroll(float x, float y, int dx, int dy) {
    if (m_closed) return;
    const float scale = getScreenScale();
    const Frame& f = getFrame();
    m_surface->scroll(int(x / scale - f.x), int(y / scale - f.y), dx, dy,
                      uint32_t(g_get_monotonic_time() / 1000));
}

bool WpePageBackend::keyAll(uint32_t keysym, bool pressed) {
    WpeEngine* engine = WpeEngine::started();
    if (engine == nullptr || keysym == 0) return false;
    WpePageBackend* page = engine->focused;
    if (page == nullptr || page->m_closed || !page->isVisible()) return false;
    page->key(keysym, pressed);
    return true;
}

bool WpePageBackend::scrollAll(float x, float y, int dx, int dy) {
    WpeEngine* engine = WpeEngine::started();
    if (engine == nullptr) return false;
    const WpePageBackend* front = nullptr;
    for (WpePageBackend* page : engine->pages) {
        if (page->m_closed || !page->isVisible() || page->isHosted()) continue;
        const float scale = page->getScreenScale();
        const Frame& f = page->getFrame();
        const float px = x / scale - f.x, py = y / scale - f.y;
        if (px < 0 || py < 0 || px >= f.width || py >= f.height) continue;
        if (front == nullptr || page->m_front > front->m_front) front = page;
    }
    if (front == nullptr) return false;
    const_cast<WpePageBackend*>(front)->scroll(x, y, dx, dy);
    return true;
}

uint32_t WpePageBackend::keysymOf(int key, bool shift) {
    using App = framework::App;
    if (key >= App::KEY_A && key <= App::KEY_Z) return uint32_t((shift ? 'A' : 'a') + (key - App::KEY_A));
    if (key >= App::KEY_0 && key <= App::KEY_9) return uint32_t('0' + (key - App::KEY_0));
    switch (key) {
        case App::KEY_SPACE:
            return 0x20;
        case App::KEY_RETURN:
            return 0xff0d;
        case App::KEY_BACKSPACE:
            return 0xff08;
        case App::KEY_TAB:
            return 0xff09;
        case App::KEY_DELETE:
            return 0xffff;
        case App::KEY_HOME:
            return 0xff50;
        case App::KEY_LEFT:
            return 0xff51;
        case App::KEY_UP:
            return 0xff52;
        case App::KEY_RIGHT:
            return 0xff53;
        case App::KEY_DOWN:
            return 0xff54;
        case App::KEY_PAGEUP:
            return 0xff55;
        case App::KEY_PAGEDOWN:
            return 0xff56;
        case App::KEY_END:
            return 0xff57;
        case App::KEY_SHIFT:
            return 0xffe1;
        case App::KEY_CONTROL:
            return 0xffe3;
        case App::KEY_ALT:
            return 0xffe9;
        case App::KEY_DASH:
            return 0x2d;
        case App::KEY_ADD:
            return 0x2b;
        case App::KEY_SUBTRACT:
            return 0x2d;
        case App::KEY_MULTIPLY:
            return 0x2a;
        case App::KEY_DIVIDE:
            return 0x2f;
        default:
            return 0;
    }
}

void WpePageBackend::pump(double maxSeconds) {
    // Nothing to do (and nothing started) before the first page.
    WpeEngine* engine = WpeEngine::started();
    if (engine == nullptr) return;
    ++engine->tick;
    const Clock::time_point start = Clock::now();
    while (secondsSince(start) < maxSeconds && g_main_context_iteration(nullptr, FALSE)) {
    }
    // A copy: a page may go while another is ticked (a delegate hearing of
    // a closed page may let pages go), so each is looked up again.
    const std::vector<WpePageBackend*> pages = engine->pages;
    for (WpePageBackend* page : pages) {
        if (std::find(engine->pages.begin(), engine->pages.end(), page) == engine->pages.end()) continue;
        lang::Ptr<WpePageBackend> keep(page);
        page->ping();
        page->checkStall();
        page->checkLoadTime();
        if (page->m_loadPending &&
            uint64_t(g_get_monotonic_time()) - page->m_loadPendingSince >= uint64_t(TITLE_WAIT_SECONDS * 1e6))
            page->reportPendingLoad();
        if (page->m_closed) page->reportGone();
        page->m_surface->tick();
    }
}

bool WpePageBackend::pumpUntil(const std::function<bool()>& done, double seconds) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (secondsSince(start) >= seconds) return false;
        pump();
        g_usleep(1000);
    }
    return true;
}

}  // namespace pf
