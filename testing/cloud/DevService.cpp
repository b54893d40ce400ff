/*
 * Lets a process outside the cloud drive it over HTTP: read and clear the journal, script answers,
 * issue tokens, move the clock and reset everything. Handlers that take a body read it through
 * bodyOf() and the typed member helpers, which throw std::invalid_argument for bad input, and
 * guarded() turns that into a 400. The work itself is done by the LocalCloud, and the only state
 * saved here is the clock offset, which is also kept there.
 */
#include "testing/cloud/DevService.h"

#include <stdexcept>

#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/Router.h"

namespace localcloud {

namespace {

using json = nlohmann::json;

// The request body as JSON: {} when empty.
json bodyOf(const CloudRecord& r) {
    if (r.body.empty()) return json::object();
    // The request may already carry parsed JSON; parsing here covers a body sent under another
    // content type, such as a form type.
    if (r.hasJson) return r.json;
    try {
        return json::parse(r.body);
    } catch (const json::parse_error&) {
        throw std::invalid_argument("the body is not JSON");
    }
}

// A member of an object, or the fallback when it is missing or null.
template <class T>
T member(const json& object, const char* name, T fallback) {
    // Checked on each read, so handlers need no shape check of their own: a body like [1] fails at
    // the first member they ask for.
    if (!object.is_object()) throw std::invalid_argument("the body is not a JSON object");
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return fallback;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        throw std::invalid_argument(std::string("\"") + name + "\" has the wrong type");
    }
}

// A whole number that fits int64 (nlohmann would convert 1e300 or 2^63
// without a word).
int64_t integer(const json& object, const char* name, int64_t fallback) {
    // Fetched as raw JSON first, so that its number type can be examined before any conversion. A
    // missing or null member gives the fallback, which passes the check below.
    json value = member<json>(object, name, fallback);
    // Both signed and unsigned numbers count as integers here, so the unsigned ones above
    // INT64_MAX are excluded separately. A number written as 3.0 is floating point and is refused
    // as well.
    bool fits = value.is_number_integer() &&
                !(value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX));
    if (!fits) throw std::invalid_argument(std::string("\"") + name + "\" is not a whole number in range");
    return value.get<int64_t>();
}

int64_t nonNegative(const json& object, const char* name, int64_t fallback) {
    int64_t v = integer(object, name, fallback);
    if (v < 0) throw std::invalid_argument(std::string("\"") + name + "\" is negative");
    return v;
}

// Runs a dev handler; bad input becomes 400.
Handler guarded(std::function<CloudAnswer(const CloudRecord&, CloudContext&)> body) {
    // The body is moved into the returned handler because that handler outlives this call.
    return [body = std::move(body)](const CloudRecord& r, CloudContext& c) {
        try {
            return body(r, c);
        } catch (const std::invalid_argument& e) {
            // Other exceptions are not caught here and pass through to the caller.
            return CloudAnswer::error(400, e.what());
        }
    };
}

}  // namespace

// Keeps a reference, so the cloud must outlive the service. saveState() and loadState() use it, as
// they get no request context; the handlers reach the cloud through theirs.
DevService::DevService(LocalCloud& cloud) : m_cloud(cloud) {}

std::string DevService::name() const {
    return "dev";
}

bool DevService::journaled() const {
    return false;
}

json DevService::saveState() const {
    int64_t offset = m_cloud.clockOffset();
    // A clock that was not moved has nothing to save and gives null, which loadState() would
    // refuse.
    if (offset == 0) return nullptr;
    return {{"clockOffsetMs", offset}};
}

// The value is checked before the clock is touched, so a refused state leaves the offset as it
// was.
void DevService::loadState(const json& state) {
    if (!state.is_object() || !state.contains("clockOffsetMs") || !state["clockOffsetMs"].is_number_integer())
        throw std::invalid_argument("no clock offset");
    m_cloud.setClockOffset(state["clockOffsetMs"].get<int64_t>());
}

std::vector<ScriptedAnswer> DevService::answersFromJson(const json& answers) {
    if (!answers.is_array()) throw std::invalid_argument("\"answers\" is not an array");
    std::vector<ScriptedAnswer> out;
    for (const json& a : answers) {
        ScriptedAnswer s;
        // Also the shape check for the element: integer() throws unless a is an object, and the
        // contains() and [] uses below rely on that.
        int64_t status = integer(a, "status", 200);
        if (status < 100 || status > 999) throw std::invalid_argument("\"status\" is out of range");
        s.status = static_cast<int>(status);
        // A string goes out as its plain text and any other JSON as its serialized form: "hi"
        // gives hi without quotes, {"a": 1} gives {"a":1}. Missing or null keeps the default body
        // of ScriptedAnswer.
        if (a.contains("body") && !a["body"].is_null())
            s.body = a["body"].is_string() ? a["body"].get<std::string>() : a["body"].dump();
        // The fallback is the struct's own default, so leaving the member out changes nothing.
        s.contentType = member<std::string>(a, "contentType", s.contentType);
        if (a.contains("headers") && !a["headers"].is_null()) {
            if (!a["headers"].is_object()) throw std::invalid_argument("\"headers\" is not an object");
            for (const auto& [name, value] : a["headers"].items()) {
                if (!value.is_string()) throw std::invalid_argument("a header value is not a string");
                s.headers.emplace_back(name, value.get<std::string>());
            }
        }
        // Refuses negative delays, which the duration type itself would accept.
        s.delay = std::chrono::milliseconds(nonNegative(a, "delayMs", 0));
        s.cut = member<bool>(a, "cut", false);
        s.pass = member<bool>(a, "pass", false);
        s.chunks = member<std::vector<std::string>>(a, "chunks", {});
        s.chunkDelay = std::chrono::milliseconds(nonNegative(a, "chunkDelayMs", 0));
        out.push_back(std::move(s));
    }
    return out;
}

void DevService::addRoutes(Router& router) {
    // Every route here is behind the development secret, reads included:
    // the journal and the scripts tell how the cloud is being driven.
    auto add = [&router](const char* method, const char* pattern, Handler handler) {
        router.add(method, pattern, developmentOnly(std::move(handler)));
    };
    add("GET", "/dev/status", [](const CloudRecord&, CloudContext& c) {
        json names = json::array();
        for (CloudService* s : c.cloud.services()) names.push_back(s->name());
        return CloudAnswer::json({{"name", "tessel-cloud"}, {"services", names}, {"now", c.now()}});
    });
    add("GET", "/dev/journal", [](const CloudRecord& r, CloudContext& c) {
        json out = json::array();
        // Any local process may ask: what it gets carries no secret.
        for (const CloudRecord& record : c.cloud.journal(r.queryParam("prefix"))) {
            json shown = record.redacted().toJson();
            // Taken from the original record, so the size is that of the body received and not of
            // its redacted form.
            shown["bodySize"] = record.body.size();
            out.push_back(std::move(shown));
        }
        return CloudAnswer::json(out);
    });
    add("DELETE", "/dev/journal", [](const CloudRecord&, CloudContext& c) {
        c.cloud.clearJournal();
        return CloudAnswer::json({{"cleared", true}});
    });
    add("POST", "/dev/script", guarded([](const CloudRecord& r, CloudContext& c) {
                   json b = bodyOf(r);
                   std::string method = member<std::string>(b, "method", "*");
                   std::string path = member<std::string>(b, "path", "");
                   // The path has no usable default, unlike the method, where "*" stands in when
                   // none is given.
                   if (path.empty()) throw std::invalid_argument("no \"path\"");
                   std::vector<ScriptedAnswer> answers =
                       answersFromJson(b.contains("answers") ? b["answers"] : json::array());
                   // Counted before the move below, after which the vector's size can no longer be
                   // relied on.
                   size_t n = answers.size();
                   c.cloud.script(method, path, std::move(answers));
                   return CloudAnswer::json({{"scripted", n}});
               }));
    add("DELETE", "/dev/script", [](const CloudRecord&, CloudContext& c) {
        c.cloud.clearScripts();
        return CloudAnswer::json({{"cleared", true}});
    });
    add("POST", "/dev/tokens", guarded([](const CloudRecord& r, CloudContext& c) {
                   json b = bodyOf(r);
                   std::string subject = member<std::string>(b, "subject", "dev");
                   int64_t level = integer(b, "level", 0);
                   // Checked while still 64 bits wide, because the cast to int below could change
                   // a larger value without notice.
                   if (level < INT32_MIN || level > INT32_MAX) throw std::invalid_argument("\"level\" is out of range");
                   // At most a hundred years, so that the expiry stays far inside int64.
                   int64_t ttl = nonNegative(b, "ttl", 3600);
                   // The limit is 100 * 365 * 24 * 3600 = 3153600000 seconds, which no longer fits
                   // 32 bits; the int64_t on the first factor keeps the product from overflowing.
                   if (ttl > int64_t(100) * 365 * 24 * 3600) throw std::invalid_argument("\"ttl\" is out of range");
                   std::string segments = member<std::string>(b, "segments", "");
                   Token t = c.tokens().issue("access", subject, static_cast<int>(level), std::chrono::seconds(ttl),
                                              segments);
                   return CloudAnswer::json({{"accessToken", t.value}, {"expiresIn", ttl}});
               }));
    // Shared by both clock routes, which capture it by copy since this local is gone by the time
    // they run.
    auto clock = [](CloudContext& c) {
        return CloudAnswer::json({{"now", c.now()}, {"offsetMs", c.cloud.clockOffset()}});
    };
    add("GET", "/dev/clock", [clock](const CloudRecord&, CloudContext& c) { return clock(c); });
    add("POST", "/dev/clock", guarded([clock](const CloudRecord& r, CloudContext& c) {
                   json b = bodyOf(r);
                   int64_t seconds = integer(b, "advance", 0);
                   // Either direction is allowed, up to 2^40 = 1099511627776 seconds a request.
                   // Even in milliseconds that is about 1.1e15, far below the int64 limit of about
                   // 9.2e18.
                   if (seconds < -(int64_t(1) << 40) || seconds > (int64_t(1) << 40))
                       throw std::invalid_argument("\"advance\" is out of range");
                   c.cloud.advanceClock(std::chrono::seconds(seconds));
                   // The offset is what saveState() of this service returns, so moving the clock
                   // is a change of saved state. Reported also for an advance of 0, as with an
                   // empty body.
                   c.changed();
                   return clock(c);
               }));
    add("POST", "/dev/reset", [](const CloudRecord&, CloudContext& c) {
        c.cloud.reset();
        return CloudAnswer::json({{"reset", true}});
    });
}

}  // namespace localcloud
