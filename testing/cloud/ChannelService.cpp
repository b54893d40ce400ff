/*
 * Keeps two JSON lists in memory and serves them, with a count of new videos, fixed analytics
 * answers and a front page. The GET handlers first check the token in the query, then work on a
 * copy that list() takes under m_lock, so a search never holds up a writer. New lists come in
 * through setList, which the development route also calls, or through loadState. Handlers may run
 * on several threads at once, so each method that touches m_lists takes the lock itself and none
 * calls another while holding it.
 */
#include "testing/cloud/ChannelService.h"

#include <cstdlib>
#include <stdexcept>

#include "testing/cloud/CloudContext.h"
#include "testing/cloud/CloudPages.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/PercentDecoder.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

namespace {

// These names are also spelled out in the addRoutes loop, so a further list needs both places
// changed.
bool knownList(const std::string& list) {
    return list == "content" || list == "gaming";
}

// Reads the token from the query, where CloudContext::access reads a header. A missing parameter
// is checked as "".
bool authorized(const CloudRecord& r, CloudContext& c) {
    return c.tokens().check(r.queryParam("accessToken"), "access").has_value();
}

}  // namespace

std::string ChannelService::name() const {
    return "channel";
}

void ChannelService::setList(const std::string& list, const nlohmann::json& value) {
    if (!knownList(list)) throw std::invalid_argument("no list " + list);
    std::lock_guard<std::mutex> lock(m_lock);
    m_lists[list] = value;
}

nlohmann::json ChannelService::list(const std::string& list) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_lists.find(list);
    // A list that was never set still answers with both arrays, so a reader finds the same members
    // as in a filled one.
    if (found == m_lists.end()) return {{"content", nlohmann::json::array()}, {"categories", nlohmann::json::array()}};
    return found->second;
}

void ChannelService::addRoutes(Router& router) {
    // The handlers run long after this loop has ended, so they capture the name by value.
    for (const std::string list : {"content", "gaming"}) {
        const std::string base = "/channel/1.2/" + list + "/videos";
        router.add("GET", base, [this, list](const CloudRecord& r, CloudContext& c) {
            if (!authorized(r, c)) return CloudContext::unauthorized();
            // The captured string hides the method of the same name, hence the explicit this.
            return CloudAnswer::json(this->list(list));
        });
        router.add("GET", base + "/{id}", [this, list](const CloudRecord& r, CloudContext& c) {
            if (!authorized(r, c)) return CloudContext::unauthorized();
            const std::string id = PercentDecoder::decode(c.params["id"], false);
            const nlohmann::json all = this->list(list);
            // setList takes any JSON, so the shape is tested before each step down. A video
            // without an id yields null and one with a numeric id yields a number; neither equals
            // the string sought.
            if (all.is_object() && all.contains("content") && all["content"].is_array())
                for (const auto& video : all["content"])
                    if (video.is_object() && video.value("id", nlohmann::json()) == id)
                        return CloudAnswer::json(video);
            return CloudAnswer::error(404, "no such video");
        });
    }
    router.add("GET", "/channel/1.2/content/videos/new", [this](const CloudRecord& r, CloudContext& c) {
        if (!authorized(r, c)) return CloudContext::unauthorized();
        // atoll gives 0 for absent or non-numeric text, so such a request counts the videos
        // published after 0.
        const long long from = std::atoll(r.queryParam("fromEpoch").c_str());
        const nlohmann::json all = list("content");
        int count = 0;
        // The comparison is strict: with fromEpoch=100, videos published at 100 and 101 give a
        // count of 1. Entries without a numeric "published" are passed over.
        if (all.is_object() && all.contains("content") && all["content"].is_array())
            for (const auto& video : all["content"])
                if (video.is_object() && video.contains("published") && video["published"].is_number() &&
                    video["published"].get<double>() > static_cast<double>(from))
                    ++count;
        return CloudAnswer::json({{"newItems", count}});
    });
    for (const std::string path : {"videoPlaybackStarted", "trackingEvent"}) {
        router.add("GET", "/channel/1.2/analytics/" + path, [](const CloudRecord& r, CloudContext& c) {
            if (!authorized(r, c)) return CloudContext::unauthorized();
            return CloudAnswer::json(nlohmann::json::object());
        });
    }
    router.add("GET", "/channelfront/1.2/cinemaPanel", [](const CloudRecord& r, CloudContext& c) {
        if (!authorized(r, c)) return CloudContext::unauthorized();
        return CloudAnswer::text(200, CloudPages::inlined("channel/index.html"), "text/html; charset=utf-8");
    });
    router.add("POST", "/channel/dev/lists", developmentOnly([this](const CloudRecord& r, CloudContext& c) {
                   // The tests stop at the first failure, so the string is read only once its type
                   // is known, and setList below cannot throw for the name.
                   if (!r.hasJson || !r.json.is_object() || !r.json.contains("list") ||
                       !r.json["list"].is_string() || !knownList(r.json["list"].get<std::string>()) ||
                       !r.json.contains("value"))
                       return CloudAnswer::error(
                           400, "expected {\"list\": \"content\" or \"gaming\", \"value\": ...}");
                   setList(r.json["list"].get<std::string>(), r.json["value"]);
                   c.changed();
                   return CloudAnswer::json(nlohmann::json::object());
               }));
}

nlohmann::json ChannelService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    nlohmann::json lists = nlohmann::json::object();
    for (const auto& [name, value] : m_lists) lists[name] = value;
    return {{"lists", lists}};
}

void ChannelService::loadState(const nlohmann::json& state) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Clearing comes before the shape check, so a state of another shape leaves no lists instead
    // of the old ones.
    m_lists.clear();
    if (!state.is_object() || !state.contains("lists") || !state["lists"].is_object()) return;
    // Unknown names are dropped, which keeps the rule setList enforces by throwing.
    for (const auto& [name, value] : state["lists"].items())
        if (knownList(name)) m_lists[name] = value;
}

void ChannelService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lists.clear();
}

}  // namespace localcloud
