/*
 * Runs web pages without drawing them: it takes the title and inline scripts out of the HTML and
 * runs them in a Duktape interpreter against a small document model written in JavaScript. A load
 * is scheduled, started in a later turn of the main loop, fetched there or on a worker thread, and
 * then shown, which replaces the interpreter. Scripts reach back through native functions for
 * requests, timers and logging. HeapData carries the memory limit and the time budget of the
 * interpreter. A worker hands its page back through a mailbox that the backend clears when it
 * goes.
 */
#include "engine/pf/webview/HeadlessPageBackend.h"

#include <duktape.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <utility>

#include "engine/framework/linux/MainLoop.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/lang/Thread.h"
#include "engine/pf/WebViewScript.h"

namespace pf {

namespace {

const char* const TAG = "WebView";

// The page's document model. Called with the global object as this; gives
// back the timer dispatcher, which stays out of the page's reach.
const char SHIM[] = R"JS((function (nativeRequest, nativeSetTimer, nativeClearTimer, nativeLog, title, href) {
  'use strict';
  var global = this;
  var timers = Object.create(null);
  var nextTimer = 1;
  var documentElement = null;
  var has = function (o, k) { return Object.prototype.hasOwnProperty.call(o, k); };
  function isInDocument(node) {
    for (var n = node; n; n = n.parentNode) if (n === documentElement) return true;
    return false;
  }
  function requestFrame(node) {
    var src = node.getAttribute('src');
    if (src !== null && src !== '') nativeRequest(String(src), false);
  }
  function requestFrames(node) {
    if (node.tagName === 'IFRAME') requestFrame(node);
    for (var i = 0; i < node.childNodes.length; i++) requestFrames(node.childNodes[i]);
  }
  function Element(tagName) {
    this.tagName = String(tagName).toUpperCase();
    this.nodeName = this.tagName;
    this.parentNode = null;
    this.childNodes = [];
    this.attributes = Object.create(null);
    this.style = {};
  }
  Element.prototype.setAttribute = function (name, value) {
    name = String(name).toLowerCase();
    this.attributes[name] = String(value);
    if (name === 'src' && this.tagName === 'IFRAME' && isInDocument(this)) requestFrame(this);
  };
  Element.prototype.getAttribute = function (name) {
    name = String(name).toLowerCase();
    return has(this.attributes, name) ? this.attributes[name] : null;
  };
  Element.prototype.removeAttribute = function (name) { delete this.attributes[String(name).toLowerCase()]; };
  Object.defineProperty(Element.prototype, 'src', {
    get: function () { var v = this.getAttribute('src'); return v === null ? '' : v; },
    set: function (v) { this.setAttribute('src', v); }
  });
  Element.prototype.appendChild = function (child) {
    if (!(child instanceof Element)) throw new TypeError('appendChild: not an element');
    for (var n = this; n; n = n.parentNode) if (n === child) throw new Error('HierarchyRequestError');
    if (child.parentNode) child.parentNode.removeChild(child);
    this.childNodes.push(child);
    child.parentNode = this;
    if (isInDocument(child)) requestFrames(child);
    return child;
  };
  Element.prototype.removeChild = function (child) {
    var i = this.childNodes.indexOf(child);
    if (i < 0) throw new Error('NotFoundError: not a child of this node');
    this.childNodes.splice(i, 1);
    child.parentNode = null;
    return child;
  };
  documentElement = new Element('HTML');
  var head = new Element('HEAD');
  var body = new Element('BODY');
  documentElement.appendChild(head);
  documentElement.appendChild(body);
  function navigate(url) { nativeRequest(String(url), true); }
  var location = {};
  Object.defineProperty(location, 'href', { get: function () { return href; }, set: navigate, enumerable: true });
  location.assign = navigate;
  location.replace = navigate;
  location.reload = function () { navigate(href); };
  location.toString = function () { return href; };
  var document = {
    title: String(title),
    documentElement: documentElement,
    head: head,
    body: body,
    createElement: function (tag) { return new Element(tag); },
    getElementById: function () { return null; }
  };
  Object.defineProperty(document, 'location', { get: function () { return location; }, set: navigate });
  Object.defineProperty(global, 'document', { value: document, enumerable: true });
  Object.defineProperty(global, 'location', { get: function () { return location; }, set: navigate, enumerable: true });
  global.window = global;
  global.self = global;
  global.setTimeout = function (callback, delay) {
    var args = Array.prototype.slice.call(arguments, 2);
    var id = nextTimer++;
    timers[id] = { callback: callback, args: args };
    if (!nativeSetTimer(id, Number(delay) || 0)) { delete timers[id]; return 0; }
    return id;
  };
  global.clearTimeout = function (id) {
    if (has(timers, id)) { delete timers[id]; nativeClearTimer(Number(id)); }
  };
  var log = function () { nativeLog(Array.prototype.join.call(arguments, ' ')); };
  global.console = { log: log, info: log, warn: log, error: log };
  return function (id) {
    if (!has(timers, id)) return;
    var t = timers[id];
    delete timers[id];
    if (typeof t.callback === 'function') t.callback.apply(global, t.args);
    else (0, eval)(String(t.callback));
  };
}))JS";

// Heap accounting: every block carries its size in front of it. The
// interpreter also hands this to the timeout check.
struct HeapData {
    HeadlessPageBackend* owner = nullptr;
    // Counts the bytes handed out, without their headers, and never passes limit; the allocation
    // functions test against the difference of the two.
    std::size_t used = 0;
    std::size_t limit = 0;
    // While scripts run (depth > 0): when they must have ended.
    int depth = 0;
    // Set by the outermost BudgetScope, together with started; neither has a meaning while depth
    // is 0.
    std::chrono::steady_clock::time_point deadline{};
    std::chrono::steady_clock::time_point started{};
    double budgetSeconds = 0;
    bool byTotals = false;  // the page's totals set the deadline
    bool timedOut = false;
};

// While alive, the page's scripts run against one deadline: the outermost
// entry into the interpreter sets it, the entries nested in that one (a
// script's request whose handler runs script again) keep it.
class BudgetScope {
public:
    // Only the entry that finds depth at 0 sets the clock. With one entry nested in another, depth
    // goes 0, 1, 2; the inner scope returns here and leaves the deadline alone, so nesting cannot
    // win more time.
    BudgetScope(HeapData* heap, double seconds) : m_heap(heap) {
        if (m_heap == nullptr || m_heap->depth++ > 0) return;
        m_heap->timedOut = false;
        m_heap->byTotals = false;
        if (m_heap->owner != nullptr) {
            const double left = m_heap->owner->totalsAllowance();
            // The tighter limit wins. With 5 s for the entry and 0.2 s left in the page's totals,
            // the deadline is 0.2 s away and byTotals records which limit it was, as the two have
            // different consequences.
            if (left < seconds) {
                seconds = left;
                m_heap->byTotals = true;
            }
        }
        m_heap->budgetSeconds = seconds;
        m_heap->started = std::chrono::steady_clock::now();
        m_heap->deadline = m_heap->started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(std::max(seconds, 0.0)));
    }
    ~BudgetScope() {
        if (m_heap == nullptr || --m_heap->depth > 0) return;
        // Running past the entry's own budget stops that script and is logged, and the page lives
        // on. Running past the totals is passed to chargeScriptTime, which closes the page. The
        // time is charged either way, and also when nothing was stopped.
        const bool stoppedByTotals = m_heap->timedOut && m_heap->byTotals;
        if (m_heap->timedOut && !stoppedByTotals)
            lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "A page script ran past its time budget of %g s and was stopped", m_heap->budgetSeconds);
        if (m_heap->owner != nullptr)
            m_heap->owner->chargeScriptTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_heap->started).count(),
                stoppedByTotals);
    }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    HeapData* m_heap;
};
// Room in front of each block for its size. A full alignment unit is used so that block + HEADER
// is aligned as well as what malloc returned.
const std::size_t HEADER = alignof(std::max_align_t);

void* heapAlloc(void* udata, duk_size_t size) {
    HeapData* h = static_cast<HeapData*>(udata);
    // Written as a subtraction because used + size could overflow. On null Duktape collects
    // garbage and tries again, and if that fails too the script gets an error.
    if (size > h->limit - h->used) return nullptr;
    char* block = static_cast<char*>(std::malloc(size + HEADER));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    h->used += size;
    return block + HEADER;
}

void heapFree(void* udata, void* ptr) {
    if (ptr == nullptr) return;
    HeapData* h = static_cast<HeapData*>(udata);
    char* block = static_cast<char*>(ptr) - HEADER;
    // Duktape frees by pointer alone, so the size to take off the account comes from the header.
    h->used -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

// Follows realloc: a null pointer allocates, a size of 0 frees, and a null result for a larger
// size leaves the old block valid and the account unchanged.
void* heapRealloc(void* udata, void* ptr, duk_size_t size) {
    if (ptr == nullptr) return size ? heapAlloc(udata, size) : nullptr;
    if (size == 0) {
        heapFree(udata, ptr);
        return nullptr;
    }
    HeapData* h = static_cast<HeapData*>(udata);
    char* block = static_cast<char*>(ptr) - HEADER;
    const std::size_t old = *reinterpret_cast<std::size_t*>(block);
    // Only the growth has to fit: going from 100 to 160 bytes needs 60 spare. Shrinking always
    // passes this test.
    if (size > old && size - old > h->limit - h->used) return nullptr;
    char* moved = static_cast<char*>(std::realloc(block, size + HEADER));
    if (moved == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(moved) = size;
    h->used = h->used - old + size;
    return moved + HEADER;
}

// Every entry into the interpreter is a protected call, so this is reached
// only by a fault of the interpreter itself.
void heapFatal(void*, const char* message) {
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Page interpreter failed: %s",
                     message ? message : "");
    // Duktape requires that a fatal error handler does not return.
    std::abort();
}

// Duktape gives back the pointer passed to duk_create_heap. This is how the natives, which receive
// only a context, find their page.
HeapData* heapOf(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return static_cast<HeapData*>(funcs.udata);
}

HeadlessPageBackend* ownerOf(duk_context* ctx) {
    HeapData* heap = heapOf(ctx);
    return heap ? heap->owner : nullptr;
}

// The natives below may be left by a longjmp of the interpreter, so no
// object with a destructor lives across an interpreter call in them.
duk_ret_t nativeRequest(duk_context* ctx) {
    duk_size_t length = 0;
    const char* url = duk_get_lstring(ctx, 0, &length);
    const bool mainFrame = duk_get_boolean(ctx, 1) != 0;
    HeadlessPageBackend* owner = ownerOf(ctx);
    bool allowed = false;
    // The string is a temporary, gone before the next interpreter call. The owner's methods called
    // by these natives are noexcept, as a C++ exception must not pass through the interpreter's C
    // frames.
    if (url != nullptr && owner != nullptr) allowed = owner->pageRequest(std::string(url, length), mainFrame);
    duk_push_boolean(ctx, allowed);
    return 1;
}

duk_ret_t nativeSetTimer(duk_context* ctx) {
    const int id = static_cast<int>(duk_get_int(ctx, 0));
    const double ms = duk_get_number(ctx, 1);
    HeadlessPageBackend* owner = ownerOf(ctx);
    // On false the shim forgets the callback and setTimeout returns 0 to the page.
    duk_push_boolean(ctx, owner != nullptr && owner->addPageTimer(id, ms));
    return 1;
}

duk_ret_t nativeClearTimer(duk_context* ctx) {
    const int id = static_cast<int>(duk_get_int(ctx, 0));
    HeadlessPageBackend* owner = ownerOf(ctx);
    if (owner != nullptr) owner->clearPageTimer(id);
    return 0;
}

duk_ret_t nativeLog(duk_context* ctx) {
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, 0, &length);
    HeadlessPageBackend* owner = ownerOf(ctx);
    if (text != nullptr && owner != nullptr) owner->pageLog(std::string(text, length));
    return 0;
}

// Safe-call bodies: plain data in, results on the value stack.
struct RunArgs {
    const char* source;
    std::size_t length;
    const char* name;
    bool wantResult;
};

// Compiles the source as eval code, which yields the value of its last statement, and calls it
// with the global object as this. It leaves exactly one value on the stack, as safeCall expects.
duk_ret_t runBody(duk_context* ctx, void* udata) {
    const RunArgs* a = static_cast<const RunArgs*>(udata);
    duk_push_string(ctx, a->name);
    duk_compile_lstring_filename(ctx, DUK_COMPILE_EVAL, a->source, a->length);
    duk_push_global_object(ctx);
    duk_call_method(ctx, 0);
    // Only strings, numbers and booleans survive as results: "1 + 2" gives "3", while an object or
    // null becomes undefined. Objects are not turned into text, so no toString of the page runs
    // for it.
    if (!a->wantResult) {
        duk_pop(ctx);
        duk_push_undefined(ctx);
    } else if (duk_is_number(ctx, -1) || duk_is_boolean(ctx, -1)) {
        duk_to_string(ctx, -1);
    } else if (!duk_is_string(ctx, -1)) {
        duk_pop(ctx);
        duk_push_undefined(ctx);
    }
    return 1;
}

struct ShimArgs {
    const char* title;
    std::size_t titleLength;
    const char* href;
    std::size_t hrefLength;
};

// duk_call_method wants the function, then this, then the arguments, so the pushes must keep the
// order of the shim's parameters: four natives, title, href. The call returns the timer
// dispatcher.
duk_ret_t shimBody(duk_context* ctx, void* udata) {
    const ShimArgs* a = static_cast<const ShimArgs*>(udata);
    duk_push_string(ctx, "shim");
    // The size of the array counts the closing zero byte, which is not part of the source.
    duk_compile_lstring_filename(ctx, DUK_COMPILE_EVAL, SHIM, sizeof SHIM - 1);
    duk_push_global_object(ctx);
    duk_call_method(ctx, 0);  // the shim function
    duk_push_global_object(ctx);
    duk_push_c_function(ctx, nativeRequest, 2);
    duk_push_c_function(ctx, nativeSetTimer, 2);
    duk_push_c_function(ctx, nativeClearTimer, 1);
    duk_push_c_function(ctx, nativeLog, 1);
    duk_push_lstring(ctx, a->title, a->titleLength);
    duk_push_lstring(ctx, a->href, a->hrefLength);
    duk_call_method(ctx, 6);
    // Script code cannot reach the global stash, so the page can neither call nor replace the
    // dispatcher kept there. The two values popped at the end are the stash and the dispatcher
    // itself.
    duk_push_global_stash(ctx);
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, "dispatchTimer");
    duk_pop_2(ctx);
    return 0;
}

// The dispatcher looks the id up in the shim's table and removes it before calling the callback;
// an id no longer there does nothing.
duk_ret_t dispatchBody(duk_context* ctx, void* udata) {
    const int id = *static_cast<const int*>(udata);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "dispatchTimer");
    duk_push_int(ctx, id);
    duk_call(ctx, 1);
    duk_pop_2(ctx);
    return 0;
}

// In the shim window is the global object, so a handler set as window.onload is found here.
// Whether or not it is called, two values remain to pop: the global object and either the property
// or the call's result.
duk_ret_t onloadBody(duk_context* ctx, void*) {
    duk_push_global_object(ctx);
    duk_get_prop_string(ctx, -1, "onload");
    if (duk_is_function(ctx, -1)) {
        duk_push_global_object(ctx);
        duk_call_method(ctx, 0);
    }
    duk_pop_2(ctx);
    return 0;
}

// The last error on the stack, as text, popped.
std::string takeError(duk_context* ctx) {
    // The safe form is needed because turning a thrown object into text can run its toString,
    // which may throw again. The text is copied before the pop, since the interpreter owns it.
    const char* text = duk_safe_to_string(ctx, -1);
    std::string message = text ? text : "";
    duk_pop(ctx);
    return message;
}

// Runs body in the page, protected and within the time budget: false, with
// the error logged, when it threw; on success its one result stays on the
// stack when keep is set.
bool safeCall(duk_context* ctx, duk_safe_call_function body, void* udata, lang::log::Level level, const char* what,
              bool keep) {
    HeapData* heap = heapOf(ctx);
    // The scope lasts to the end of the function, so the page code that takeError may run falls
    // under the same deadline.
    BudgetScope budget(heap, heap && heap->owner ? heap->owner->getScriptTimeBudget() : 0.0);
    // No arguments and one result: after the call the stack holds one new value, either the result
    // or the error. Each path must pop it, except when keep leaves it to the caller.
    if (duk_safe_call(ctx, body, udata, 0, 1) != DUK_EXEC_SUCCESS) {
        const std::string error = takeError(ctx);
        lang::log::write(TAG, __FILE__, __func__, __LINE__, level, "%s: %s", what, error.c_str());
        return false;
    }
    if (!keep) duk_pop(ctx);
    return true;
}

// ASCII case-insensitive search from pos.
std::size_t findNoCase(const std::string& text, const char* what, std::size_t pos) {
    const std::size_t n = std::strlen(what);
    if (n == 0 || text.size() < n) return std::string::npos;
    for (std::size_t i = pos; i + n <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) == what[k]) ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

bool startsWithNoCase(const std::string& text, std::size_t pos, const char* what) {
    const std::size_t n = std::strlen(what);
    if (pos + n > text.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(text[pos + k])) != what[k]) return false;
    return true;
}

// Whether an element of that name starts at pos ("<script>" or "<script ...").
bool isElementAt(const std::string& text, std::size_t pos, const char* open) {
    // The character after the name decides: "<script>" and "<script src" match, "<scripts>" does
    // not.
    const std::size_t n = std::strlen(open);
    return startsWithNoCase(text, pos, open) && pos + n < text.size() &&
           (text[pos + n] == '>' || std::isspace(static_cast<unsigned char>(text[pos + n])));
}

// Works in one pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<". Entities outside the table stay as written.
std::string decodeEntities(const std::string& text) {
    static const struct {
        const char* name;
        char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : entities) {
                const std::size_t n = std::strlen(e.name);
                if (text.compare(i, n, e.name) == 0) {
                    out += e.c;
                    // The loop adds the last step itself: "&lt;" is 4 long, so i moves by 3 here
                    // and by 1 there.
                    i += n - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i];
    }
    return out;
}

// The page's title, its inline scripts in order (comments skipped), and
// whether it had scripts that are not run.
struct ParsedPage {
    std::string title;
    std::vector<std::string> scripts;
    int skipped = 0;
};

// Looks only for comments, scripts and titles and steps over other tags without building a tree.
// An element or comment that is never closed ends the search, and what was found before it is
// kept.
ParsedPage parsePage(const std::string& html) {
    ParsedPage page;
    std::size_t pos = 0;
    bool haveTitle = false;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        if (lt == std::string::npos) break;
        if (html.compare(lt, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", lt + 4);
            if (end == std::string::npos) break;
            pos = end + 3;
            continue;
        }
        const bool isScript = isElementAt(html, lt, "<script");
        const bool isTitle = isElementAt(html, lt, "<title");
        if (!isScript && !isTitle) {
            pos = lt + 1;
            continue;
        }
        const std::size_t gt = html.find('>', lt);
        if (gt == std::string::npos) break;
        const std::string attributes = html.substr(lt, gt - lt);
        const char* closing = isScript ? "</script" : "</title";
        // The content ends at the first closing tag, even one inside a string of the script, as in
        // HTML itself.
        const std::size_t end = findNoCase(html, closing, gt + 1);
        if (end == std::string::npos) break;
        const std::string content = html.substr(gt + 1, end - gt - 1);
        if (isTitle) {
            // Only the first title counts; later ones are still consumed so that their text is not
            // searched for scripts.
            if (!haveTitle) page.title = decodeEntities(content);
            haveTitle = true;
        } else {
            const std::size_t type = findNoCase(attributes, "type=", 0);
            const bool external = findNoCase(attributes, "src=", 0) != std::string::npos;
            // A script without a type is run, and so is "text/javascript". One of
            // "application/json" or "module" is counted as skipped, since "javascript" does not
            // follow its "type=".
            const bool script = type == std::string::npos || findNoCase(attributes, "javascript", type) != std::string::npos;
            if (external || !script) {
                ++page.skipped;
            } else {
                page.scripts.push_back(content);
            }
        }
        const std::size_t close = html.find('>', end);
        pos = close == std::string::npos ? html.size() : close + 1;
    }
    return page;
}

// A scheme is a letter followed by letters, digits, '+', '-' or '.', up to a colon. "mailto:x" has
// one; "a/b:c" does not, because the slash comes before the colon.
bool hasScheme(const std::string& url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ':') return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// The one loader installed, of either kind; main thread only.
struct Loaders {
    HeadlessPageBackend::PageLoader inTurn;
    HeadlessPageBackend::WorkerPageLoader onWorker;
};

Loaders& loaders() {
    static Loaders l;
    return l;
}

// Workers started and not yet ended; a page navigating in a loop must not
// pile up threads.
std::atomic<int> g_workersOut{0};

}  // namespace

struct HeadlessPageBackend::Heap {
    HeapData data;
};

// A worker posts its answer to the loop only while the page lives (the loop
// outlives the page); the posted call finds the page through owner, which
// the page clears on the main thread as it goes.
struct HeadlessPageBackend::Mailbox {
    std::mutex mutex;
    framework::MainLoop* loop = nullptr;  // guarded by mutex
    HeadlessPageBackend* owner = nullptr;  // main thread only
};

HeadlessPageBackend::HeadlessPageBackend() : m_loop(framework::MainLoop::getCurrent()) {
    // Loads, timers and the answers of workers all run on this loop, so a page can only be made on
    // a thread that has one.
    if (m_loop == nullptr) throw lang::Exception(lang::Format("The headless web page needs the host's main loop"));
    m_mailbox = std::make_shared<Mailbox>();
    m_mailbox->loop = m_loop;
    m_mailbox->owner = this;
    // An empty page gives evaluateScript an interpreter and a document before anything has been
    // loaded.
    createPage("", m_url);
}

HeadlessPageBackend::~HeadlessPageBackend() {
    cancelFetch();
    {
        // Once the mutex is taken, a worker has either finished posting or will find no loop. An
        // answer already posted still runs later, finds owner null and does nothing.
        std::lock_guard<std::mutex> lock(m_mailbox->mutex);
        m_mailbox->loop = nullptr;
    }
    m_mailbox->owner = nullptr;
    if (m_loadTask) m_loop->cancelTimer(m_loadTask);
    destroyPage();
}

void HeadlessPageBackend::setPageTimeBudgets(double perTurn, double perSecond) {
    m_turnBudget = perTurn;
    m_secondBudget = perSecond;
}

// Gives the seconds scripts may still run, the smaller of what is left for this turn and for this
// second. With 0.5 s a turn, 0.1 spent, and 1 s a second, 0.9 spent, that is 0.1. A page closed
// over its budget gets 0, so its scripts are stopped at the interpreter's first check.
double HeadlessPageBackend::totalsAllowance() noexcept {
    if (m_closedOverBudget) return 0.0;
    const uint64_t turn = m_loop != nullptr ? m_loop->getTurnCount() : 0;
    if (turn != m_chargedTurn) {
        m_chargedTurn = turn;
        m_turnSpent = 0;
    }
    const auto now = std::chrono::steady_clock::now();
    // The second is a window that starts anew at the first question asked after it has run out,
    // not one that slides along.
    if (now - m_windowStart >= std::chrono::seconds(1)) {
        m_windowStart = now;
        m_windowSpent = 0;
    }
    return std::max(0.0, std::min(m_turnBudget - m_turnSpent, m_secondBudget - m_windowSpent));
}

// The seconds are elapsed time, so what the delegate does while a script waits for its request
// counts as well.
void HeadlessPageBackend::chargeScriptTime(double seconds, bool stopped) noexcept {
    m_turnSpent += seconds;
    m_windowSpent += seconds;
    if (stopped && !m_closedOverBudget) closeOverBudget();
}

// Runs inside the entry that went over: the interpreter ends in a later turn,
// and until then every entry is stopped at once.
void HeadlessPageBackend::closeOverBudget() noexcept {
    m_closedOverBudget = true;
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "A page's scripts ran past their budget of %g s a turn or %g s a second; the page was closed",
                     m_turnBudget, m_secondBudget);
    // Without this a pending page timer would still enter the interpreter in the turns before it
    // is destroyed.
    for (const auto& [id, timer] : m_timers) m_loop->cancelTimer(timer);
    m_timers.clear();
    if (m_closeTask == 0 && m_loop != nullptr) {
        // The function is noexcept, so a failure to add the timer must end here.
        // m_closedOverBudget is already set and keeps the allowance at 0 until another page is
        // made.
        try {
            m_closeTask = m_loop->addTimer(1, [this] {
                // Cleared first, or destroyPage would try to cancel the timer that is running
                // right now.
                m_closeTask = 0;
                destroyPage();
            });
        } catch (...) {
        }
    }
}

// Each setter replaces the whole pair, so installing one kind of loader removes the other. With
// neither set, runLoad reads files of the bundle.
void HeadlessPageBackend::setPageLoader(PageLoader l) {
    loaders() = Loaders{std::move(l), nullptr};
}

void HeadlessPageBackend::setWorkerPageLoader(WorkerPageLoader l) {
    loaders() = Loaders{nullptr, std::move(l)};
}

// error is filled in ahead of each group of tests, so a plain return false carries the right code.
// html is written only on success.
bool HeadlessPageBackend::loadBundleFile(const std::string& url, std::string& html, Error& error) {
    error = Error{URL_ERROR_DOMAIN, URL_ERROR_UNSUPPORTED_URL};
    std::string path;
    if (!WebViewScript::filePathOfURL(url, path)) return false;
    error.code = URL_ERROR_FILE_DOES_NOT_EXIST;
    // The C calls below stop at a zero byte and would judge a shorter path than the one given.
    if (path.find('\0') != std::string::npos) return false;
    char root[PATH_MAX];
    char file[PATH_MAX];
    // Both paths are resolved first, so that ".." and symbolic links cannot make a file outside
    // the bundle look as if it were inside.
    if (realpath(io::getBundleRoot().c_str(), root) == nullptr || realpath(path.c_str(), file) == nullptr) return false;
    // The slash at the end matters: with a root of "/app/data", the file "/app/database/x" would
    // otherwise pass as being inside.
    const std::string rootText = std::string(root) + "/";
    if (std::string(file).rfind(rootText, 0) != 0) return false;  // outside the bundle
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string text;
    char buffer[16384];
    // The last, short read sets the stream's fail state but still delivers bytes, which gcount
    // tells. A file of 20,000 bytes comes as 16,384 and then 3,616.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Tested after each piece, so an oversized file costs at most one buffer more than the
        // limit.
        if (text.size() > MAX_PAGE_BYTES) return false;
    }
    if (!WebViewScript::isValidUTF8(text)) return false;
    html = std::move(text);
    return true;
}

// Resolves ref against base. With a base path of "/x/y?q=1", "z" gives "/x/z", "?r" gives
// "/x/y?r", "#t" gives "/x/y?q=1#t" and "/w" gives "/w" on the same host. A base without "://",
// such as about:blank, leaves ref as it is.
std::string HeadlessPageBackend::resolveURL(const std::string& base, const std::string& ref) {
    if (hasScheme(ref)) return ref;
    const std::size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return ref;
    // The part of base kept ends with the scheme's colon; ref brings the two slashes and the host.
    if (ref.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + ref;
    const std::size_t pathStart = base.find('/', schemeEnd + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    std::string noFragment = base.substr(0, base.find('#'));
    if (ref.empty()) return noFragment;
    if (ref[0] == '#') return noFragment + ref;
    const std::string noQuery = noFragment.substr(0, noFragment.find('?'));
    if (ref[0] == '?') return noQuery + ref;
    if (ref[0] == '/') return origin + ref;
    const std::size_t slash = noQuery.rfind('/');
    // The last slash found belongs to "://", so base has no path and ref goes directly below the
    // host.
    if (slash == std::string::npos || slash < schemeEnd + 3) return origin + "/" + ref;
    return noQuery.substr(0, slash + 1) + ref;
}

void HeadlessPageBackend::loadRequest(const std::string& url) {
    Load load;
    load.url = url;
    load.ask = true;
    schedule(std::move(load));
}

void HeadlessPageBackend::loadHTMLString(const std::string& html, const std::string& baseURL) {
    Load load;
    load.url = baseURL.empty() ? "about:blank" : baseURL;
    load.hasHTML = true;
    load.html = html;
    schedule(std::move(load));
}

// Repeats m_current, including its HTML if it was given as a string. The reload mark makes show
// leave the history as it is. Before the first finished page there is nothing to repeat.
void HeadlessPageBackend::reload() {
    if (m_pagesLoaded == 0) return;
    Load load = m_current;
    load.ask = false;
    load.historyEntry = -1;
    load.reload = true;
    schedule(std::move(load));
}

// An entry out of range or already shown is ignored. m_historyIndex moves only in show, so a load
// that fails or is refused on the way leaves the place in the history unchanged.
void HeadlessPageBackend::goTo(int entry) {
    if (entry < 0 || entry >= static_cast<int>(m_history.size()) || entry == m_historyIndex) return;
    Load load = m_history[static_cast<std::size_t>(entry)];
    // A page given as HTML is native code's own, as when it was first shown.
    load.ask = !load.hasHTML;
    load.type = NAVIGATION_BACK_FORWARD;
    load.historyEntry = entry;
    schedule(std::move(load));
}

// Drops the waiting load and the one being fetched without telling the delegate: the count of
// cancellations still to be reported is cleared too.
void HeadlessPageBackend::stopLoading() {
    m_pending.reset();
    m_cancelled = 0;
    cancelFetch();
    if (m_loadTask) {
        m_loop->cancelTimer(m_loadTask);
        m_loadTask = 0;
    }
}

void HeadlessPageBackend::schedule(Load load) {
    // A newer load cancels the one not yet done; its delegate hears so.
    if (m_pending) ++m_cancelled;
    // A load already handed to a worker is no longer in m_pending, so it is counted and cancelled
    // separately.
    if (m_fetch) {
        ++m_cancelled;
        cancelFetch();
    }
    m_pending = std::move(load);
    // In a later turn, never in this one: a page that navigates as it loads
    // must not keep the turn for ever.
    if (m_loadTask == 0) m_loadTask = m_loop->addTimer(1, [this] { runLoad(); });
}

void HeadlessPageBackend::runLoad() {
    // Cleared first, so that a load scheduled by a delegate call below gets a timer of its own.
    m_loadTask = 0;
    lang::Ptr<HeadlessPageBackend> keep(this);
    // Reports one failure for each load that was replaced. The count is lowered before the call
    // and read again after it, since the delegate may call stopLoading, which sets it to 0.
    while (m_cancelled > 0) {
        --m_cancelled;
        if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_CANCELLED});
    }
    if (!m_pending) return;
    Load load = std::move(*m_pending);
    m_pending.reset();
    if (load.ask && getDelegate() && !getDelegate()->shouldStartLoad(load.url, load.type)) return;
    // The delegate may have started another load meanwhile: that one wins.
    if (m_pending || m_loadTask) return;
    std::string html = load.html;
    if (!load.hasHTML) {
        // A copy: the loader may be replaced while this one runs.
        const Loaders l = loaders();
        if (l.onWorker) {
            startFetch(load, l.onWorker);
            return;
        }
        Error error;
        // This loader blocks the main loop until the page is there. Without one, only file
        // addresses inside the bundle can be loaded.
        const bool ok = l.inTurn ? l.inTurn(load.url, html, error) : loadBundleFile(load.url, html, error);
        if (!ok) {
            if (getDelegate()) getDelegate()->didFailLoad(error);
            return;
        }
    }
    show(load, html);
}

// Counts workers of all pages in the process, including those whose load was cancelled but which
// have not ended yet.
int HeadlessPageBackend::getWorkersOut() {
    return g_workersOut.load();
}

void HeadlessPageBackend::startFetch(const Load& load, const WorkerPageLoader& loader) {
    // Cancelled workers still count until they end, so a page that keeps navigating runs into this
    // limit instead of adding threads.
    if (g_workersOut.load() >= MAX_WORKERS) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Page not loaded: %d page loads are out already", MAX_WORKERS);
        if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN});
        return;
    }
    auto fetch = std::make_unique<Fetch>();
    // The id tells this load from later ones, for an answer may already be waiting in the loop's
    // queue when the load is cancelled.
    fetch->id = ++m_lastFetch;
    fetch->load = load;
    fetch->cancelled = std::make_shared<std::atomic<bool>>(false);
    // The worker holds its own copies and the shared mailbox, never the page.
    auto body = [mailbox = m_mailbox, loader, url = load.url, cancelled = CancelFlag(fetch->cancelled),
                 id = fetch->id] {
        FetchedPage page;
        Error error{URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN};
        bool ok = false;
        try {
            ok = loader(url, cancelled, page, error);
        } catch (const std::exception& e) {
            lang::log::write(TAG, __FILE__, "fetch", __LINE__, lang::log::LEVEL_WARNING, "Page not loaded: %s",
                             e.what());
            error = Error{URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN};
        } catch (...) {
            error = Error{URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN};
        }
        // A loader that failed may have filled in part of the page; none of it is passed on.
        if (!ok) page = FetchedPage();
        // Ended: what is left is the answer's hand-over.
        --g_workersOut;
        try {
            // The mutex is held while posting, so the destructor, which clears loop under it,
            // cannot finish until the loop has the call.
            std::lock_guard<std::mutex> lock(mailbox->mutex);
            if (mailbox->loop == nullptr || cancelled->load()) return;
            mailbox->loop->runOnMainThread([mailbox, id, ok, page = std::move(page), error]() mutable {
                if (mailbox->owner != nullptr) mailbox->owner->finishFetch(id, ok, std::move(page), error);
            });
        } catch (...) {
            // No memory for the answer: the load stays out until a newer one.
        }
    };
    // Counted before the thread starts, because the worker lowers the count itself and could
    // otherwise do so first. If the thread cannot be started, the handler below takes it back.
    ++g_workersOut;
    try {
        // Not joinable: the thread runs detached and ends with its load.
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(body), false));
    } catch (const std::exception& e) {
        --g_workersOut;
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Page not loaded: %s", e.what());
        if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN});
        return;
    }
    // Stored only once the thread has started. The answer cannot come too early, as it is handled
    // on this same thread in a later call from the loop.
    m_fetch = std::move(fetch);
}

// Does not wait for the worker. The flag is shared, so it outlives the Fetch released here, and
// the worker can still read it.
void HeadlessPageBackend::cancelFetch() {
    if (!m_fetch) return;
    m_fetch->cancelled->store(true);
    m_fetch.reset();
}

void HeadlessPageBackend::finishFetch(uint64_t id, bool ok, FetchedPage page, const Error& error) {
    if (!m_fetch || m_fetch->id != id) return;  // dropped meanwhile
    lang::Ptr<HeadlessPageBackend> keep(this);
    Load load = std::move(m_fetch->load);
    // Released before the delegate is called; otherwise a load it starts would count this finished
    // one as cancelled.
    m_fetch.reset();
    Error failure = error;
    // Whatever the loader, the page is outside input.
    if (ok && page.html.size() > MAX_PAGE_BYTES) {
        ok = false;
        failure = Error{URL_ERROR_DOMAIN, URL_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM};
    } else if (ok && !WebViewScript::isValidUTF8(page.html)) {
        ok = false;
        failure = Error{URL_ERROR_DOMAIN, URL_ERROR_CANNOT_DECODE_CONTENT_DATA};
    }
    if (!ok) {
        if (getDelegate()) getDelegate()->didFailLoad(failure);
        return;
    }
    // Redirected: the page is the final address's, and the delegate decides
    // on it as on any request (its calls are judged by that address).
    if (!page.url.empty() && page.url != load.url) {
        // The final address goes into load, so that show uses it for the history, for reloads and
        // as the base of relative addresses.
        load.url = page.url;
        if (getDelegate() && !getDelegate()->shouldStartLoad(load.url, NAVIGATION_OTHER)) {
            // Refused, not cancelled: the page shown stays, and the load failed.
            if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_UNSUPPORTED_URL});
            return;
        }
        // The delegate may have started another load meanwhile: that one wins.
        if (m_pending || m_loadTask || m_fetch) return;
    }
    show(load, page.html);
}

// Records the load in the history, then builds the page. The copy in m_current loses the marks of
// how it came about, so that a later reload or history step does not inherit them.
void HeadlessPageBackend::show(const Load& load, const std::string& html) {
    m_current = load;
    m_current.ask = false;
    m_current.type = NAVIGATION_OTHER;
    m_current.historyEntry = -1;
    m_current.reload = false;
    // Set before the page is built, because its scripts run during createPage and their requests
    // are resolved against m_url.
    m_url = load.url;
    if (load.historyEntry >= 0 && load.historyEntry < static_cast<int>(m_history.size())) {
        m_historyIndex = load.historyEntry;
    } else if (!load.reload || m_history.empty()) {
        // A new page drops the entries ahead of the current one: with A, B, C and the index at A,
        // loading D leaves A, D and index 1. Past MAX_HISTORY the oldest entry goes, and the index
        // is taken from the final size.
        m_history.resize(static_cast<std::size_t>(m_historyIndex + 1));
        m_history.push_back(m_current);
        if (m_history.size() > MAX_HISTORY) m_history.erase(m_history.begin());
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    }
    try {
        createPage(html, load.url);
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Page not loaded: %s", e.what());
        if (getDelegate()) getDelegate()->didFailLoad(Error{URL_ERROR_DOMAIN, URL_ERROR_UNSUPPORTED_URL});
        return;
    }
    ++m_pagesLoaded;
    if (getDelegate()) getDelegate()->didFinishLoad();
}

// Replaces the interpreter, so no variable or timer of the old page reaches the new one. The order
// is fixed: shim, inline scripts, onload, since the scripts need document and window.
void HeadlessPageBackend::createPage(const std::string& html, const std::string& url) {
    destroyPage();
    m_closedOverBudget = false;
    m_heap = new Heap();
    m_heap->data.owner = this;
    m_heap->data.limit = HEAP_LIMIT;
    // The interpreter keeps this pointer for its whole life, so the heap data has its own
    // allocation and is deleted only after the interpreter.
    m_ctx = duk_create_heap(heapAlloc, heapRealloc, heapFree, &m_heap->data, heapFatal);
    if (m_ctx == nullptr) {
        delete m_heap;
        m_heap = nullptr;
        throw lang::Exception(lang::Format("The page interpreter could not start"));
    }
    const ParsedPage page = parsePage(html);
    // The inline scripts and onload share one budget: many short loops
    // cannot add up to a frozen page.
    BudgetScope budget(&m_heap->data, m_scriptTimeBudget);
    // args points into page and url, which both outlive the call.
    ShimArgs args{page.title.data(), page.title.size(), url.data(), url.size()};
    safeCall(m_ctx, shimBody, &args, lang::log::LEVEL_ERROR, "Page model failed", false);
    if (page.skipped > 0)
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO,
                         "%d script elements of the page are not run (external or not JavaScript)", page.skipped);
    int index = 0;
    // A script that throws is logged and the next one still runs. The numbers in the names count
    // only the scripts that run, not the skipped ones.
    for (const std::string& script : page.scripts) {
        const std::string name = "script " + std::to_string(++index);
        run(script.data(), script.size(), name.c_str(), nullptr);
        if (m_ctx == nullptr) return;
    }
    safeCall(m_ctx, onloadBody, nullptr, lang::log::LEVEL_WARNING, "Page script error", false);
}

// Does nothing harmful when there is no page, so createPage and the destructor call it without
// asking. Timers go first, as their callbacks need the interpreter.
void HeadlessPageBackend::destroyPage() {
    if (m_closeTask != 0) {
        m_loop->cancelTimer(m_closeTask);
        m_closeTask = 0;
    }
    for (const auto& [id, timer] : m_timers) m_loop->cancelTimer(timer);
    m_timers.clear();
    if (m_ctx != nullptr) {
        // Finalizers the page left run here, within the budget too.
        BudgetScope budget(&m_heap->data, m_scriptTimeBudget);
        duk_destroy_heap(m_ctx);
        m_ctx = nullptr;
    }
    // Must come after the block above: destroying the interpreter frees its memory through this
    // data, and the end of the scope still writes to it.
    delete m_heap;
    m_heap = nullptr;
}

// The common way in for page scripts and evaluateScript; false means there is no page or the
// script threw. The value that safeCall leaves on the stack is popped here.
bool HeadlessPageBackend::run(const char* source, std::size_t length, const char* name,
                              std::optional<std::string>* result) {
    if (m_ctx == nullptr) return false;
    lang::Ptr<HeadlessPageBackend> keep(this);
    duk_context* ctx = m_ctx;
    RunArgs args{source, length, name, result != nullptr};
    if (!safeCall(ctx, runBody, &args, lang::log::LEVEL_WARNING, "Page script error", true)) return false;
    if (result != nullptr) {
        duk_size_t n = 0;
        // runBody leaves a string or undefined. The text is copied by length, so zero bytes inside
        // it survive, and before the pop, while the interpreter still holds it.
        const char* text = duk_is_string(ctx, -1) ? duk_get_lstring(ctx, -1, &n) : nullptr;
        if (text != nullptr) *result = std::string(text, n);
    }
    duk_pop(ctx);
    return true;
}

// An empty result can mean that there is no page, that the script threw, or that its value was no
// string, number or boolean.
std::optional<std::string> HeadlessPageBackend::evaluateScript(const std::string& script) {
    std::optional<std::string> result;
    run(script.data(), script.size(), "evaluate", &result);
    return result;
}

// The delegate is asked at once and not in runLoad, because its answer is the return value; the
// load itself follows in a later turn. Without a delegate no link is followed.
bool HeadlessPageBackend::clickLink(const std::string& url) {
    lang::Ptr<HeadlessPageBackend> keep(this);
    const std::string resolved = WebViewScript::percentEncodeURL(resolveURL(m_url, url));
    if (!getDelegate() || !getDelegate()->shouldStartLoad(resolved, NAVIGATION_LINK_CLICKED)) return false;
    Load load;
    load.url = resolved;
    schedule(std::move(load));
    return true;
}

// Reached from the page's script through nativeRequest, so exceptions are caught and logged here
// and count as a refusal. Without a delegate every request is refused.
bool HeadlessPageBackend::pageRequest(const std::string& url, bool mainFrame) noexcept {
    try {
        const std::string resolved = WebViewScript::percentEncodeURL(resolveURL(m_url, url));
        if (!getDelegate() || !getDelegate()->shouldStartLoad(resolved, NAVIGATION_OTHER)) return false;
        // Frames are not loaded: the page has no frames of its own.
        if (mainFrame) {
            Load load;
            load.url = resolved;
            // Only scheduled: this runs inside the page's own script, and showing another page
            // destroys the interpreter that is executing it.
            schedule(std::move(load));
        }
        return true;
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "A request of the page failed: %s", e.what());
    } catch (...) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "A request of the page failed");
    }
    return false;
}

// Returns false when MAX_TIMERS are waiting, when the id is in use or when the loop cannot take
// the timer; the shim then drops the callback.
bool HeadlessPageBackend::addPageTimer(int id, double milliseconds) noexcept {
    try {
        if (m_timers.size() >= MAX_TIMERS || m_timers.count(id)) return false;
        // As browsers do: negative or not a number runs at once, at most 2^31 - 1 ms.
        double ms = std::isfinite(milliseconds) ? milliseconds : 0.0;
        ms = std::clamp(ms, 0.0, 2147483647.0);
        // Each timer runs in a turn of its own, as in a browser's task queue.
        const uint64_t micros = std::max<uint64_t>(1, static_cast<uint64_t>(ms * 1000.0));
        m_timers[id] = m_loop->addTimer(micros, [this, id] { firePageTimer(id); });
        return true;
    } catch (...) {
        return false;
    }
}

void HeadlessPageBackend::clearPageTimer(int id) noexcept {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    m_loop->cancelTimer(it->second);
    m_timers.erase(it);
}

// Timers run once. The entry is removed first, so the callback can use the free slot for a new
// timer and nothing later cancels one that has already fired.
void HeadlessPageBackend::firePageTimer(int id) {
    m_timers.erase(id);
    if (m_ctx == nullptr) return;
    lang::Ptr<HeadlessPageBackend> keep(this);
    safeCall(m_ctx, dispatchBody, &id, lang::log::LEVEL_WARNING, "Page script error", false);
}

// Cuts the text at 1000 bytes, so that a page cannot fill the log with one message.
void HeadlessPageBackend::pageLog(const std::string& text) noexcept {
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO, "Page: %.1000s", text.c_str());
}

}  // namespace pf

// The interpreter asks this every so many instructions (the heap's user data
// is its HeapData) and throws a RangeError while it answers true.
extern "C" duk_bool_t tessel_duk_exec_timeout_check(void* udata) {
    auto* heap = static_cast<pf::HeapData*>(udata);
    // With depth at 0 no scope is open and the deadline is left over from an earlier entry, so it
    // must not be applied.
    if (heap == nullptr || heap->depth == 0) return 0;
    // Once timedOut is set the answer stays true until the outermost scope has ended. A script
    // that catches the RangeError is therefore stopped again at the next check.
    if (!heap->timedOut && std::chrono::steady_clock::now() < heap->deadline) return 0;
    heap->timedOut = true;
    return 1;
}
