#pragma once
#include <chrono>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/pf/webview/WebViewBackend.h"

struct duk_hthread;

namespace framework {
class MainLoop;
}

namespace pf {

// A page without a screen: its HTML's inline scripts run in a duktape
// interpreter against a small document model (title, elements, frames made
// with createElement('IFRAME') and src, setTimeout, location), so the bridge
// the controller injects runs as in a browser: a frame whose src is set in
// the document, and every assignment to location, becomes a request the
// delegate decides on. Loads and timers run in later turns of the host's
// main loop, which must exist and outlive the page.
//
// The page is outside input: it reaches native code only through those
// requests, its heap is capped, its timers are counted, and every entry of
// the host into its scripts (inline scripts, onload, timers, evaluated
// script, and the finalizers run when the page goes) must end within the
// script time budget: past it the interpreter throws a RangeError at every
// instruction until the scripts have let go, which is logged, and the page
// stays usable. All entries together are held to a total a turn of the main
// loop and a total a second, so a page of many short entries (a timer that
// re-arms itself) cannot hold the game either: a page past a total is
// closed (its scripts stopped, its timers gone, the interpreter ended in the
// next turn), with a log line.
class HeadlessPageBackend : public WebViewBackend {
public:
    HeadlessPageBackend();
    ~HeadlessPageBackend() override;

    // Where pages come from; one loader at a time, set on the main thread,
    // null restores the default. The default serves file URLs of files
    // inside the bundle root and refuses the rest.
    //
    // A PageLoader gives the HTML of a URL, or an error, within the main
    // loop's turn: only for pages at hand (memory, the bundle).
    using PageLoader = std::function<bool(const std::string& url, std::string& html, Error& error)>;
    static void setPageLoader(PageLoader loader);
    static bool loadBundleFile(const std::string& url, std::string& html, Error& error);
    // A WorkerPageLoader runs on a thread of its own per load, so a slow
    // server never holds up the main loop; its answer is applied in a later
    // turn if that load is still the page's current one. `cancelled` turns
    // true once nobody wants the answer (a newer load, stopLoading, the page
    // gone): the loader should give up then. It must not touch the page and
    // must be safe to run on several threads at once; an exception it throws
    // is a failed load.
    // A page fetched: its HTML and, after redirects, its address (empty:
    // the one asked for). A page that ends elsewhere is that address's page;
    // the delegate is asked about it before it is shown.
    struct FetchedPage {
        std::string html;
        std::string url;
    };
    using CancelFlag = std::shared_ptr<const std::atomic<bool>>;
    using WorkerPageLoader =
        std::function<bool(const std::string& url, const CancelFlag& cancelled, FetchedPage& page, Error& error)>;
    static void setWorkerPageLoader(WorkerPageLoader loader);

    void loadRequest(const std::string& url) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void reload() override;
    void stopLoading() override;
    // The pages shown, as a browser keeps them: a new page drops those
    // after the current one; a reload adds none.
    bool canGoBack() const override { return m_historyIndex > 0; }
    bool canGoForward() const override { return m_historyIndex + 1 < static_cast<int>(m_history.size()); }
    void goBack() override { goTo(m_historyIndex - 1); }
    void goForward() override { goTo(m_historyIndex + 1); }
    // Entries kept at most; the oldest goes first.
    static constexpr std::size_t MAX_HISTORY = 100;
    std::optional<std::string> evaluateScript(const std::string& script) override;
    std::string getPageURL() const override { return m_url; }

    // A user's click on a link of the page, relative links resolved.
    bool clickLink(const std::string& url);

    // The page's address ("about:blank" before the first load).
    const std::string& getURL() const { return m_url; }
    bool isLoading() const { return m_loadTask != 0 || m_fetch != nullptr; }
    // Whether a worker is out fetching the page of the current load.
    bool isFetching() const { return m_fetch != nullptr; }
    std::size_t getTimerCount() const { return m_timers.size(); }
    int getPagesLoaded() const { return m_pagesLoaded; }

    // Seconds each entry into the page's scripts may run.
    double getScriptTimeBudget() const { return m_scriptTimeBudget; }
    void setScriptTimeBudget(double seconds) { m_scriptTimeBudget = seconds; }
    static constexpr double SCRIPT_TIME_BUDGET = 5.0;
    // Seconds of the page's scripts in all, a turn and a second.
    void setPageTimeBudgets(double perTurn, double perSecond);
    static constexpr double TURN_SCRIPT_BUDGET = 0.5;
    static constexpr double SECOND_SCRIPT_BUDGET = 1.0;
    // Whether the current page was closed for running past a total.
    bool wasClosedOverBudget() const { return m_closedOverBudget; }

    static constexpr std::size_t HEAP_LIMIT = 32u << 20;
    static constexpr std::size_t MAX_TIMERS = 1000;
    static constexpr std::size_t MAX_PAGE_BYTES = 16u << 20;
    // Workers out at once in the process (a cancelled one stays out until
    // its loader gives up); a load past it fails.
    static constexpr int MAX_WORKERS = 32;
    static int getWorkersOut();

    // The address ref names when found on the page at base.
    static std::string resolveURL(const std::string& base, const std::string& ref);

    // For the interpreter's native functions; main thread only.
    bool pageRequest(const std::string& url, bool mainFrame) noexcept;
    bool addPageTimer(int id, double milliseconds) noexcept;
    void clearPageTimer(int id) noexcept;
    void pageLog(const std::string& text) noexcept;
    // For the budget of an outermost entry: the seconds the totals leave,
    // and the seconds it ran (stopped: cut short by the totals).
    double totalsAllowance() noexcept;
    void chargeScriptTime(double seconds, bool stopped) noexcept;

private:
    struct Load {
        std::string url;
        bool hasHTML = false;
        std::string html;
        bool ask = false;  // asks the delegate before it starts
        NavigationType type = NAVIGATION_OTHER;  // as the delegate is asked
        int historyEntry = -1;  // a step back or forward: the entry it shows
        bool reload = false;    // the page shown again: no new entry
    };
    struct Heap;
    // Shared with the workers: how an answer finds its page.
    struct Mailbox;
    // One load out on a worker.
    struct Fetch {
        uint64_t id = 0;
        Load load;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    void schedule(Load load);
    void goTo(int entry);
    void runLoad();
    // Starts the fetch on a worker; false (the delegate told) when no
    // worker starts.
    void startFetch(const Load& load, const WorkerPageLoader& loader);
    void cancelFetch();
    void finishFetch(uint64_t id, bool ok, FetchedPage page, const Error& error);
    // Shows a loaded page and tells the delegate.
    void show(const Load& load, const std::string& html);
    void createPage(const std::string& html, const std::string& url);
    void destroyPage();
    void closeOverBudget() noexcept;
    void firePageTimer(int id);
    // Runs text in the page; false (and the error logged) when it throws.
    bool run(const char* source, std::size_t length, const char* name, std::optional<std::string>* result);

    framework::MainLoop* m_loop;
    duk_hthread* m_ctx = nullptr;
    Heap* m_heap = nullptr;

    std::string m_url = "about:blank";
    Load m_current;
    std::vector<Load> m_history;
    int m_historyIndex = -1;
    std::optional<Load> m_pending;
    int m_cancelled = 0;
    uint64_t m_loadTask = 0;
    std::shared_ptr<Mailbox> m_mailbox;
    std::unique_ptr<Fetch> m_fetch;
    uint64_t m_lastFetch = 0;
    std::map<int, uint64_t> m_timers;  // page id -> loop timer
    int m_pagesLoaded = 0;
    double m_scriptTimeBudget = SCRIPT_TIME_BUDGET;
    double m_turnBudget = TURN_SCRIPT_BUDGET;
    double m_secondBudget = SECOND_SCRIPT_BUDGET;
    uint64_t m_chargedTurn = 0;
    double m_turnSpent = 0;
    std::chrono::steady_clock::time_point m_windowStart{};
    double m_windowSpent = 0;
    bool m_closedOverBudget = false;
    uint64_t m_closeTask = 0;
};

}  // namespace pf
