/*
 * Runs an in-process HTTP or HTTPS server that answers for a set of pluggable services and records
 * what it was asked. A worker reads the body, turns the request into a record, matches a route,
 * journals the record and takes a queued scripted answer if one fits; otherwise the service's
 * handler answers, and the state it changed is saved before the answer goes out. One mutex guards
 * the journal, the scripts and the stop flag, another the saving. Services must be added before
 * start(), which runs once: it loads the state, binds the port and only then permits saving.
 * stop() wakes the sleepers, joins the server thread and saves last.
 */
#include "testing/cloud/LocalCloud.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <strings.h>
#include <thread>
#include <unistd.h>

#include "engine/lang/Log.h"
#include "testing/cloud/DevService.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/EchoService.h"
#include "testing/cloud/PercentDecoder.h"
#include "testing/cloud/RoutePattern.h"
#include "testing/cloud/StateFolder.h"

namespace localcloud {

namespace {

constexpr const char* kTag = "LocalCloud";
// Shares the state folder with the services' files, so isServiceName() refuses it as a service
// name.
constexpr const char* kTokensFile = "tokens";
constexpr size_t kWriteSlice = 256 * 1024;
// A cut answer is padded to this size, so that its first half is not empty even for an empty body.
constexpr size_t kCutMinimum = 64;
constexpr int kJsonDepth = 512;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Names that cpp-httplib adds to a request's headers itself.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The media type of a Content-Type value, without parameters, lower-cased.
std::string mediaType(const std::string& contentType) {
    // Without a ';' find() gives npos and substr() keeps the whole value. "Application/JSON ;
    // charset=utf-8" becomes "application/json".
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    size_t start = type.find_first_not_of(" \t");
    type = start == std::string::npos ? std::string() : type.substr(start);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

// What cpp-httplib decodes before a handler sees the body: "gzip" and
// "deflate" written exactly so, and any value containing "br" (its own tests).
bool libraryInflates(const std::string& encoding) {
    return encoding == "gzip" || encoding == "deflate" || encoding.find("br") != std::string::npos;
}

// Service names are file names in the state folder.
bool isServiceName(const std::string& name) {
    if (name.empty() || name == kTokensFile) return false;
    // With neither a slash nor a dot allowed, a name cannot point outside the state folder.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Rethrows the pointer to get at its type. A null pointer and an exception not derived from
// std::exception both end in the fixed text.
std::string describe(std::exception_ptr ep) {
    try {
        if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown exception";
}

struct Script {
    std::string method;
    RoutePattern pattern;
    std::deque<ScriptedAnswer> answers;
    // Taken from a counter that grows with each script() call; between equally specific scripts
    // the higher one wins.
    uint64_t order = 0;
};

// A request body as read through the content reader.
struct Body {
    std::string bytes;
    // One pair of part name and content for each multipart part, in the order sent; empty for
    // other bodies.
    Pairs parts;
    // At most one of the two flags is set, and either one means that bytes and parts were cleared.
    bool tooLarge = false;
    bool failed = false;
};

}  // namespace

struct LocalCloud::Impl {
    LocalCloud& owner;
    Options options;
    TokenStore tokens;
    // Milliseconds added to the wall clock. Atomic because workers read it through now() while a
    // test moves it.
    std::atomic<int64_t> clockOffset{0};
    std::vector<std::unique_ptr<CloudService>> services;
    Router router;  // fixed once start() runs

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool isTls = false;
    std::atomic<bool> started{false};

    // Saves are one at a time; `saveable` only once start() loaded the
    // state and bound, so that a cloud that never ran never overwrites it.
    std::unique_ptr<StateFolder> state;
    std::mutex saveLock;
    bool saveable = false;
    // The token version last written or loaded; saveAfterRequest() compares against it to skip
    // needless writes.
    uint64_t savedTokens = 0;

    // The journal and the scripts.
    mutable std::mutex lock;
    // Two kinds of waiter share this: sleep() waits for the stop and waitForRequests() for journal
    // growth. Hence notify_all, since notify_one could wake the wrong one.
    mutable std::condition_variable changed;
    bool stopping = false;
    // Sorted by seq, because the number is given and the record appended under one hold of the
    // lock. finish() relies on that for its binary search.
    std::deque<CloudRecord> journal;
    int64_t nextSeq = 1;
    std::vector<Script> scripts;
    uint64_t scriptOrder = 0;

    std::string devSecretFile;  // written by start()

    Impl(LocalCloud& cloud, Options o)
        : owner(cloud), options(std::move(o)), tokens([this] { return now(); }) {
        // Done here, before the LocalCloud constructor builds its services, so that they find a
        // secret in place.
        if (options.devSecret.empty()) options.devSecret = newDevSecret();
    }

    int64_t now() const {
        auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        return wall.count() + clockOffset.load();
    }

    // Sleeps for `wait` unless the cloud stops first; false when it stopped.
    bool sleep(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> guard(lock);
        // A zero or negative wait returns at once but still reports a stop.
        if (wait.count() <= 0) return !stopping;
        // wait_for returns the predicate's value, true when stopping, hence the negation. Wake-ups
        // meant for journal waiters do not shorten the sleep, as the predicate is then still
        // false.
        return !changed.wait_for(guard, wait, [this] { return stopping; });
    }

    // Takes the lock itself, and the mutex is not recursive, so it must not be called with the
    // lock held.
    bool isStopping() const {
        std::lock_guard<std::mutex> guard(lock);
        return stopping;
    }

    // ---- state

    void loadState() {
        if (!state) return;
        for (auto& service : services) {
            nlohmann::json saved = state->read(service->name());
            // Nothing was kept under this name, so the service stays as it was constructed.
            if (saved.is_null()) continue;
            try {
                service->loadState(saved);
            } catch (const std::exception& e) {
                state->setAside(service->name(), std::string("does not load (") + e.what() + ")");
                // A load that threw may have filled in part of the state; reset() drops that part
                // so the service starts empty.
                service->reset();
            }
        }
        nlohmann::json saved = state->read(kTokensFile);
        if (!saved.is_null()) {
            try {
                tokens.loadState(saved);
            } catch (const std::exception& e) {
                state->setAside(kTokensFile, std::string("does not load (") + e.what() + ")");
            }
        }
    }

    // Under saveLock.
    void writeService(CloudService& service) {
        nlohmann::json value = service.saveState();
        if (value.is_null()) {
            // Nothing to keep, so an older file must not come back either.
            std::string file = state->path(service.name());
            // A file that does not exist is the wanted result, so ENOENT is no failure.
            if (::unlink(file.c_str()) != 0 && errno != ENOENT)
                throw std::runtime_error("LocalCloud: cannot remove " + file + ": " + std::strerror(errno));
            return;
        }
        state->write(service.name(), value);
    }

    // Under saveLock.
    void writeTokens() {
        // Read before the tokens are copied. A token issued in between is then saved under the
        // older number and merely written once more next time; the other order would count it as
        // saved although the file lacks it.
        uint64_t version = tokens.version();
        state->write(kTokensFile, tokens.saveState());
        savedTokens = version;
    }

    // Unlike saveAfterRequest(), this lets a failed write throw to its caller. It does nothing
    // before start() has bound or when there is no state folder.
    void saveAll() {
        std::lock_guard<std::mutex> guard(saveLock);
        if (!saveable) return;
        for (auto& service : services) writeService(*service);
        writeTokens();
    }

    // After a request: what it changed. Failures are logged; the answer goes out.
    void saveAfterRequest(CloudService* service, bool serviceChanged) {
        std::lock_guard<std::mutex> guard(saveLock);
        if (!saveable) return;
        try {
            if (serviceChanged && service) writeService(*service);
            // Tokens can change without the handler marking its service as changed, so they are
            // tested apart, by version.
            if (tokens.version() != savedTokens) writeTokens();
        } catch (const std::exception& e) {
            lang::log::write(kTag, __FILE__, "saveAfterRequest", __LINE__, lang::log::LEVEL_ERROR,
                             "Cannot save the state: %s", e.what());
        }
    }

    // ---- requests

    Body readBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        Body b;
        // Without a reader, as on the GET and OPTIONS routes, the library has already put the body
        // into the request.
        if (reader == nullptr) {
            b.bytes = req.body;
            return b;
        }
        size_t total = 0;
        // Beyond the cap the rest is read and dropped, so that the client,
        // still sending, gets its 413 on a connection in step.
        auto take = [&](std::string& into, const char* data, size_t n) {
            // Returning false ends the read, so a client that sends slowly does not hold up
            // stop().
            if (isStopping()) return false;
            // Counted over the parts together, so the cap limits the sum of a multipart body's
            // contents and not each part. With a cap of 10, pieces of 6 and 6 bytes make 12: the
            // second is dropped and the body marked too large.
            total += n;
            if (total > options.maxBodyBytes) {
                b.tooLarge = true;
                return true;
            }
            into.append(data, n);
            return true;
        };
        bool ok;
        if (req.is_multipart_form_data()) {
            ok = (*reader)(
                [&](const httplib::MultipartFormData& file) {
                    // The library reports a part's header before its data, so the content callback
                    // appends to the last pair here.
                    b.parts.emplace_back(file.name, std::string());
                    return true;
                },
                [&](const char* data, size_t n) { return b.parts.empty() || take(b.parts.back().second, data, n); });
        } else {
            ok = (*reader)([&](const char* data, size_t n) { return take(b.bytes, data, n); });
        }
        // The library answers a declared length over the cap with 413 itself.
        if (!ok && res.status == 413) b.tooLarge = true;
        if (!ok && !b.tooLarge) b.failed = true;
        // A partial body is dropped, so that neither the journal nor the form and JSON parsing
        // takes it for a complete one.
        if (b.tooLarge || b.failed) {
            b.bytes.clear();
            b.parts.clear();
        }
        return b;
    }

    // Moves the bytes and parts out of body, so afterwards only the two flags of body are of use.
    CloudRecord makeRecord(const httplib::Request& req, Body& body, bool bodyRead) {
        CloudRecord r;
        r.method = req.method;
        size_t q = req.target.find('?');
        // Split from the raw target, so the path keeps its percent escapes. "/a?x=1" gives q = 2,
        // path "/a" and query "x=1"; without a '?' q is npos and the whole target is the path.
        r.path = req.target.substr(0, q);
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        r.queryPairs = PercentDecoder::decodePairs(r.query, false);
        for (const auto& h : req.headers)
            if (!isPseudoHeader(h.first)) r.headers.emplace_back(h.first, h.second);
        r.body = std::move(body.bytes);
        r.inflated = bodyRead && !body.failed && libraryInflates(req.get_header_value("Content-Encoding"));
        std::string type = mediaType(req.get_header_value("Content-Type"));
        if (req.is_multipart_form_data()) {
            r.form = std::move(body.parts);
        } else if (type == "application/x-www-form-urlencoded") {
            // Decodes r.body because body.bytes was moved from above.
            r.form = PercentDecoder::decodePairs(r.body, true);
        } else if (type == "application/json") {
            try {
                // The callback's exception ends the parse like a syntax error does. The bound
                // protects code that later walks or prints the value recursively.
                r.json = nlohmann::json::parse(r.body, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                    if (depth > kJsonDepth) throw std::invalid_argument("nested too deep");
                    return true;
                });
                // Tells a body that is the JSON value null from one that did not parse, as json is
                // null in both cases.
                r.hasJson = true;
            } catch (const std::exception&) {
                r.json = nullptr;
            }
        }
        return r;
    }

    // The most specific script with answers left that takes the request;
    // its next answer is taken. Under lock.
    std::optional<ScriptedAnswer> takeScript(const CloudRecord& r) {
        Script* best = nullptr;
        for (Script& s : scripts) {
            if (s.answers.empty() || !RoutePattern::methodMatches(s.method, r.method)) continue;
            std::map<std::string, std::string> params;
            if (!s.pattern.match(r.path, params)) continue;
            // More literals win, so a count of 3 beats 2 whatever the age. On equal counts the
            // later script wins, for example order 5 over order 4.
            if (best == nullptr || s.pattern.literalCount() > best->pattern.literalCount() ||
                (s.pattern.literalCount() == best->pattern.literalCount() && s.order > best->order))
                best = &s;
        }
        if (best == nullptr) return std::nullopt;
        ScriptedAnswer answer = std::move(best->answers.front());
        best->answers.pop_front();
        // Used-up scripts are removed. The pointer still yields the right index because the vector
        // has not changed since the search; best dangles after the erase.
        if (best->answers.empty())
            scripts.erase(scripts.begin() + (best - scripts.data()));
        return answer;
    }

    // Completes a record that was journaled before its answer existed. The record may be gone by
    // now, through the journal limit or clearJournal(), and then nothing is written.
    void finish(int64_t seq, int status, bool scripted) {
        std::lock_guard<std::mutex> guard(lock);
        // Finds the first record not below seq, so the equality test after it matters: with a
        // limit of 2, request 1 finishing after 2 and 3 arrived lands on record 2 and must leave
        // it alone.
        auto it = std::lower_bound(journal.begin(), journal.end(), seq,
                                   [](const CloudRecord& r, int64_t s) { return r.seq < s; });
        if (it != journal.end() && it->seq == seq) {
            it->status = status;
            it->scripted = scripted;
        }
    }

    // Serves one request from start to end on a worker thread. The lock is held just for
    // journaling and for finish(), not while a delay runs or a service works, so slow answers do
    // not block other requests.
    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        Body body = readBody(req, res, reader);
        CloudRecord record = makeRecord(req, body, reader != nullptr);
        std::optional<Router::Match> match = router.match(record.method, record.path);
        CloudService* service = match ? match->service : nullptr;
        record.service = service ? service->name() : std::string();
        // Requests without a route are journaled too. A service that opts out of the journal also
        // gets no scripted answers, since these are taken in the same block.
        bool journaled = service == nullptr || service->journaled();

        std::optional<ScriptedAnswer> script;
        if (journaled) {
            {
                // Number, script and journal entry are settled under one lock, so parallel
                // requests use up a script's answers in journal order.
                std::lock_guard<std::mutex> guard(lock);
                record.seq = nextSeq++;
                // A request whose body could not be taken in gets its error below and must not use
                // up a scripted answer.
                if (!body.tooLarge && !body.failed) script = takeScript(record);
                journal.push_back(record);
                // A limit of 0 keeps everything.
                if (options.journalLimit > 0 && journal.size() > options.journalLimit) journal.pop_front();
            }
            // Waiters wake here, before the answer exists, so waitForRequests() can return while
            // the newest record still lacks its final status.
            changed.notify_all();
        }

        CloudAnswer answer;
        bool cut = false;
        bool scripted = false;
        if (body.tooLarge) {
            answer = CloudAnswer::error(413, "request body too large");
        } else if (body.failed) {
            answer = CloudAnswer::error(400, "request body could not be read");
            // What is left of the body would be read as the next request.
            answer.header("Connection", "close");
        } else {
            bool toService = true;
            if (script) {
                // The scripted answer is already used up at this point, even if the stop turns it
                // into a 503. With pass set the delay still applies and then the service answers
                // as usual.
                if (!sleep(script->delay)) {
                    answer = CloudAnswer::error(503, "cloud stopping");
                    toService = false;
                } else if (!script->pass) {
                    answer.status = script->status;
                    answer.body = script->body;
                    answer.contentType = script->contentType;
                    answer.headers = script->headers;
                    answer.chunks = script->chunks;
                    answer.chunkDelay = script->chunkDelay;
                    cut = script->cut;
                    scripted = true;
                    toService = false;
                }
            }
            if (toService) answer = callService(record, match);
        }
        // Written before the answer is sent, so a client that has its answer finds the status in
        // the journal. It also comes before the range handling: a clipped answer is journaled as
        // 200 though the client sees 206.
        if (journaled) finish(record.seq, answer.status, scripted);
        if (options.logRequests)
            lang::log::write(kTag, __FILE__, "handle", __LINE__, lang::log::LEVEL_INFO, "%s %s -> %d%s",
                             record.method.c_str(), record.path.c_str(), answer.status, scripted ? " (scripted)" : "");
        answerRange(req, cut, answer);
        send(answer, cut, res);
    }

    // The HTTP library under this server answers a range that reaches past
    // the body with the unclipped length and then closes short, so ranges
    // are answered here: one range clipped to the body (206), none past its
    // end (416); several, or a body that is not a plain 200, whole.
    static void answerRange(const httplib::Request& req, bool cut, CloudAnswer& answer) {
        // The server's own request object, handed to handlers as const.
        auto& ranges = const_cast<httplib::Ranges&>(req.ranges);
        if (ranges.empty()) return;
        const httplib::Ranges asked = ranges;
        // Emptied on every path from here, or the library would apply the range a second time to
        // the body clipped below.
        ranges.clear();
        if (cut || !answer.chunks.empty() || answer.status != 200 || req.method != "GET" || asked.size() != 1) return;
        const int64_t size = static_cast<int64_t>(answer.body.size());
        // The library gives -1 for an absent bound. For a body of 10 bytes, "bytes=5-" arrives as
        // (5, -1) and becomes 5 to 9, and so does "bytes=5-100".
        int64_t first = asked[0].first, last = asked[0].second;
        if (first < 0) {
            // "bytes=-N": the last N bytes.
            if (last <= 0) return;
            // For 10 bytes, "bytes=-3" arrives as (-1, 3) and gives first 7 and last 9; a suffix
            // longer than the body, such as 20, is held at 0 and gives the whole body.
            first = std::max<int64_t>(0, size - last);
            last = size - 1;
        } else if (last < 0 || last >= size) {
            last = size - 1;
        }
        if (first >= size || last < first) {
            answer.status = 416;
            answer.body.clear();
            answer.header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        answer.status = 206;
        answer.header("Content-Range",
                      "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
        // Both ends are inclusive, hence the + 1: 7 to 9 is 3 bytes.
        answer.body = answer.body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    }

    CloudAnswer callService(const CloudRecord& record, const std::optional<Router::Match>& match) {
        if (!match) return CloudAnswer::error(404, "no route");
        CloudContext context{owner, match->service, match->params};
        CloudAnswer answer;
        try {
            answer = match->handler(record, context);
        } catch (...) {
            // The exception's text becomes the error answer, so a failing handler costs one
            // request and not the server.
            answer = CloudAnswer::error(500, describe(std::current_exception()));
        }
        // Runs after a throwing handler too, because it may have changed state before it failed.
        // The save is attempted before the answer is sent.
        saveAfterRequest(match->service, context.stateChanged);
        return answer;
    }

    // The providers set here run after this method has returned and the answer is gone, so each
    // holds its data through a shared pointer.
    void send(const CloudAnswer& answer, bool cut, httplib::Response& res) {
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.headers.emplace(name, value);

        if (cut) {
            auto body = std::make_shared<std::string>(answer.body);
            // A body of 10 bytes is padded to 64, which makes half 32: the client is promised 64
            // bytes, gets 32, and the next call, at offset 32, gives up.
            if (body->size() < kCutMinimum) body->resize(kCutMinimum, 'x');
            size_t half = body->size() / 2;
            res.set_content_provider(body->size(), answer.contentType,
                                     [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                         // A provider that gives up makes the library close the connection.
                                         if (offset >= half) return false;
                                         return sink.write(body->data() + offset, half - offset);
                                     });
            return;
        }
        if (!answer.chunks.empty()) {
            auto pieces = std::make_shared<std::vector<std::string>>(answer.chunks);
            auto next = std::make_shared<size_t>(0);
            auto chunkDelay = answer.chunkDelay;
            res.set_chunked_content_provider(
                answer.contentType, [this, pieces, next, chunkDelay](size_t, httplib::DataSink& sink) {
                    // The first piece goes out at once, each later one after the delay; a stop
                    // during the wait ends the answer unfinished.
                    if (*next > 0 && !sleep(chunkDelay)) return false;
                    if (!sink.is_writable()) return false;
                    const std::string& piece = (*pieces)[*next];
                    // An empty chunk would end the body early; skip it.
                    if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
                    // The index moves on for skipped empty pieces as well, so done() is reached
                    // even when the last piece is empty.
                    if (++*next == pieces->size()) sink.done();
                    return true;
                });
            return;
        }
        if (answer.body.empty()) {
            res.set_content(std::string(), answer.contentType);
            return;
        }
        // Served from one shared copy, in slices.
        auto body = std::make_shared<std::string>(answer.body);
        res.set_content_provider(body->size(), answer.contentType,
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // The library calls again with a higher offset until the
                                     // length is sent: 600 KiB go out as 256, 256 and 88.
                                     size_t n = std::min(length, kWriteSlice);
                                     return sink.write(body->data() + offset, n);
                                 });
    }

    // Sets up routes and socket options but does not listen. Must run before the bind, since the
    // options are applied when the socket is created.
    void serve() {
        httplib::Server& s = *server;
        auto plain = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); };
        auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) { handle(req, res, &reader); };
        // Any path, line breaks and NUL bytes of decoded paths included.
        const std::string any = "[\\s\\S]*";
        // The library hands HEAD requests to the Get handlers as well; their method stays "HEAD",
        // so answerRange() leaves them whole.
        s.Get(any, plain);
        s.Options(any, plain);
        s.Post(any, withBody);
        s.Put(any, withBody);
        s.Patch(any, withBody);
        s.Delete(any, withBody);
        // Catches what is thrown outside callService(), which turns the handlers' own exceptions
        // into answers itself.
        s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            res.status = 500;
            res.set_content(CloudAnswer::error(500, describe(ep)).body, "application/json");
        });
        // Enough workers for a test's parallel clients; idle kept connections
        // hold one each until the keep-alive time-out.
        s.new_task_queue = [] { return new httplib::ThreadPool(16); };
        // stop() waits for idle kept connections up to this long.
        s.set_keep_alive_timeout(1);
        // Small scripted chunks go out at once instead of being gathered into larger packets.
        s.set_tcp_nodelay(true);
        s.set_payload_max_length(options.maxBodyBytes);
        // The library's default adds SO_REUSEPORT, with which a second cloud
        // binds the same port and silently takes half of the requests.
        // SO_REUSEADDR alone still lets a cloud restart on its port at once.
        s.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
    }
};

LocalCloud::LocalCloud() : LocalCloud(Options()) {}

LocalCloud::LocalCloud(Options options) : m_impl(std::make_shared<Impl>(*this, std::move(options))) {
    addService(std::make_unique<DevService>(*this));
    addService(std::make_unique<EchoService>());
}

// stop() can throw when the last save fails, and an exception leaving a destructor would end the
// program.
LocalCloud::~LocalCloud() {
    try {
        stop();
    } catch (const std::exception& e) {
        lang::log::write(kTag, __FILE__, "~LocalCloud", __LINE__, lang::log::LEVEL_ERROR, "%s", e.what());
    }
}

void LocalCloud::addService(std::unique_ptr<CloudService> service) {
    Impl& s = *m_impl;
    // Workers read the router and the service list without a lock, so neither may change once the
    // server runs.
    if (s.started) throw std::logic_error("LocalCloud: services are added before start()");
    if (!service) throw std::invalid_argument("LocalCloud: no service");
    std::string name = service->name();
    if (!isServiceName(name)) throw std::invalid_argument("LocalCloud: bad service name \"" + name + "\"");
    for (const auto& other : s.services)
        if (other->name() == name) throw std::invalid_argument("LocalCloud: two services named " + name);
    // Routes added between the two setService() calls belong to this service. They refer to it by
    // plain pointer, which stays valid as moving the unique_ptr does not move the object.
    s.router.setService(service.get());
    service->addRoutes(s.router);
    s.router.setService(nullptr);
    s.services.push_back(std::move(service));
}

// The pointers stay owned by the cloud and must not outlive it.
std::vector<CloudService*> LocalCloud::services() const {
    std::vector<CloudService*> out;
    for (const auto& s : m_impl->services) out.push_back(s.get());
    return out;
}

void LocalCloud::start() {
    Impl& s = *m_impl;
    // The flag is set before anything can fail, so a start() that threw cannot be repeated either;
    // a new LocalCloud is needed.
    if (s.started.exchange(true)) throw std::logic_error("LocalCloud: start() is allowed once");
    if (!s.options.stateDir.empty()) s.state = std::make_unique<StateFolder>(s.options.stateDir);
    s.loadState();
    // Before the first request can come, so a tool that sees the address
    // finds the secret.
    std::string secretFile = s.options.devSecretFile;
    if (secretFile.empty() && s.state) secretFile = s.state->dir() + "/dev-secret";
    if (!secretFile.empty()) {
        writeDevSecretFile(secretFile, s.options.devSecret);
        s.devSecretFile = secretFile;
    }

    if (!s.options.tlsCert.empty() && !s.options.tlsKey.empty()) {
        auto server = std::make_unique<httplib::SSLServer>(s.options.tlsCert.c_str(), s.options.tlsKey.c_str());
        if (!server->is_valid())
            throw std::runtime_error("LocalCloud: cannot load certificate " + s.options.tlsCert + " and key " +
                                     s.options.tlsKey);
        s.server = std::move(server);
        s.isTls = true;
    } else {
        s.server = std::make_unique<httplib::Server>();
    }
    s.serve();
    httplib::Server& server = *s.server;
    const std::string& host = s.options.host;
    // bind_to_any_port() returns the chosen port, bind_to_port() just a bool. The latter is mapped
    // to the asked port or -1, so one test covers both.
    int bound = s.options.port == 0 ? server.bind_to_any_port(host)
                                    : (server.bind_to_port(host, s.options.port) ? s.options.port : -1);
    if (bound <= 0) throw std::runtime_error("LocalCloud: cannot bind " + host + ":" + std::to_string(s.options.port));
    s.port = bound;
    {
        std::lock_guard<std::mutex> guard(s.saveLock);
        s.saveable = s.state != nullptr;
        // The loaded tokens count as saved, so the first request does not write them again
        // unchanged.
        s.savedTokens = s.tokens.version();
    }
    Impl* impl = &s;
    // The thread uses a plain pointer to Impl, which holds because stop() joins it before Impl is
    // destroyed.
    s.thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    for (int i = 0; i < 10000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running()) {
        s.thread.join();
        throw std::runtime_error("LocalCloud: the server did not start");
    }
}

// May be called again, or without start(): the join is skipped when no thread runs, and saveAll()
// checks for itself whether saving is permitted.
void LocalCloud::stop() {
    Impl& s = *m_impl;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Set under the lock, so that a sleeper between testing the flag and going to sleep cannot
        // miss the notification.
        s.stopping = true;
    }
    s.changed.notify_all();
    if (s.thread.joinable()) {
        s.server->stop();
        s.thread.join();
    }
    // Comes after the join, so changes made by the last requests are in the saved state.
    s.saveAll();
}

std::string LocalCloud::address() const {
    const std::string& host = m_impl->options.host;
    // A colon marks an IPv6 literal, which needs brackets or its colons would run into the port's.
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(m_impl->isTls ? "https://" : "http://") + shown + ":" + std::to_string(m_impl->port);
}

// 0 until start() has bound; after that the real port, also when the options asked for 0.
int LocalCloud::port() const {
    return m_impl->port;
}

// Returns copies taken under the lock, so later requests do not alter them. Records of requests
// still being answered have no final status yet.
std::vector<CloudRecord> LocalCloud::journal() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return std::vector<CloudRecord>(m_impl->journal.begin(), m_impl->journal.end());
}

std::vector<CloudRecord> LocalCloud::journal(const std::string& pathPrefix) const {
    std::vector<CloudRecord> out;
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // A plain text comparison that ignores segment borders: the prefix "/a/b" also takes "/a/bc".
    // A path shorter than the prefix does not match.
    for (const CloudRecord& r : m_impl->journal)
        if (r.path.compare(0, pathPrefix.size(), pathPrefix) == 0) out.push_back(r);
    return out;
}

void LocalCloud::clearJournal() {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // nextSeq goes on counting, so a request that finishes after the clearing cannot mark a newer
    // record by mistake.
    m_impl->journal.clear();
}

// Counts the records held now, not those ever made: clearJournal() starts the count again, and a
// count above the journal limit can only time out. Returns false on time-out.
bool LocalCloud::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(m_impl->lock);
    return m_impl->changed.wait_for(guard, timeout, [&] { return m_impl->journal.size() >= count; });
}

void LocalCloud::script(const std::string& method, const std::string& pattern, std::vector<ScriptedAnswer> answers) {
    RoutePattern parsed(pattern);
    std::lock_guard<std::mutex> guard(m_impl->lock);
    auto& scripts = m_impl->scripts;
    // A script with the same method and pattern text is replaced along with its unused answers, so
    // an empty list simply removes it.
    scripts.erase(std::remove_if(scripts.begin(), scripts.end(),
                                 [&](const Script& s) { return s.method == method && s.pattern.text() == pattern; }),
                  scripts.end());
    if (answers.empty()) return;
    scripts.push_back(Script{method, std::move(parsed),
                             std::deque<ScriptedAnswer>(std::make_move_iterator(answers.begin()),
                                                        std::make_move_iterator(answers.end())),
                             ++m_impl->scriptOrder});
}

void LocalCloud::clearScripts() {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->scripts.clear();
}

// Counts the answers still queued, not the scripts; 0 means that every scripted answer has been
// taken.
size_t LocalCloud::scriptedLeft() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    size_t n = 0;
    for (const Script& s : m_impl->scripts) n += s.answers.size();
    return n;
}

TokenStore& LocalCloud::tokens() {
    return m_impl->tokens;
}

const std::string& LocalCloud::devSecret() const {
    return m_impl->options.devSecret;
}

// Empty until start() has written the file, and afterwards too when neither a file nor a state
// folder was given.
std::string LocalCloud::devSecretFile() const {
    return m_impl->devSecretFile;
}

int64_t LocalCloud::now() const {
    return m_impl->now();
}

// Adds to the offset, while setClockOffset() replaces it: advancing by 1000 and 500 gives 1500,
// and setting 200 then gives 200. The token store reads the same clock, so this ages tokens
// without waiting.
void LocalCloud::advanceClock(std::chrono::milliseconds by) {
    m_impl->clockOffset += by.count();
}

int64_t LocalCloud::clockOffset() const {
    return m_impl->clockOffset.load();
}

void LocalCloud::setClockOffset(int64_t ms) {
    m_impl->clockOffset = ms;
}

void LocalCloud::saveState() {
    m_impl->saveAll();
}

// Empties the data but keeps the services, their routes and the running server. With a state
// folder the emptied state is written at once, so a later cloud on that folder does not bring the
// old one back.
void LocalCloud::reset() {
    Impl& s = *m_impl;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.journal.clear();
        s.scripts.clear();
    }
    // Done after the lock is released, so no token or service code runs under the journal's lock.
    s.tokens.clear();
    s.clockOffset = 0;
    for (auto& service : s.services) service->reset();
    s.saveAll();
}

const LocalCloud::Options& LocalCloud::options() const {
    return m_impl->options;
}

}  // namespace localcloud

#if defined(__SANITIZE_THREAD__)
// Debian's cpp-httplib is not built for ThreadSanitizer, which then reports
// the hand-over between its accept thread and its workers as races. Weak:
// the loopback test server defines the same when a program links both.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
    // Silences race reports that involve this library; races elsewhere in the program are still
    // reported.
    return "race:libcpp-httplib.so\n";
}
#endif
