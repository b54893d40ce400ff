/*
 * Answers ad requests from placements set beforehand, and records the tracking, download and
 * game-list traffic of a client. Form handlers check the access token first, then collect
 * complaints about the fields and answer 400 with the first one. Placements, games and rewards are
 * filled through the setters, which the development routes call too, and are read back by the ad,
 * game-list and tracking routes. One mutex guards this shared data. Saving and loading cover it
 * except for the tracked requests, which live only in memory.
 */
#include "testing/cloud/AdsService.h"

#include <charconv>
#include <stdexcept>

#include "testing/cloud/CloudPages.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/PercentDecoder.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

namespace {

// At most this many tracking requests are kept (the oldest go first).
constexpr size_t kTrackedKept = 1000;

// Tells a field sent empty from one not sent; the optional checks depend on that difference.
bool has(const CloudRecord& r, const std::string& name) {
    for (const auto& [key, value] : r.form)
        if (key == name) return true;
    return false;
}

std::optional<int64_t> wholeNumber(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "42" gives 42, while "12px", "+5", " 5" and a number beyond
    // 64 bits give nothing. A leading minus is accepted.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Why a field is not what the client sends; "" when it is (or absent and optional).
std::string checkNumber(const CloudRecord& r, const std::string& name, int64_t least, bool required) {
    // An optional field may be absent, but once sent it must be valid: an empty value is refused
    // below as not a number.
    if (!has(r, name)) return required ? name + " missing" : "";
    std::optional<int64_t> value = wholeNumber(r.formParam(name));
    if (!value || *value < least) return name + " is not a whole number from " + std::to_string(least);
    return "";
}

std::string checkText(const CloudRecord& r, const std::string& name) {
    return r.formParam(name).empty() ? name + " missing" : "";
}

std::string checkCustomer(const CloudRecord& r, bool required) {
    if (!has(r, "cs")) return required ? "cs missing" : "";
    // With exceptions turned off, malformed text gives a discarded value. That is not an object,
    // so it gets the same complaint as a JSON array would.
    json cs = json::parse(r.formParam("cs"), nullptr, false);
    if (!cs.is_object()) return "cs is not a JSON object";
    for (const auto& [key, value] : cs.items())
        if (!value.is_string()) return "cs member " + key + " is not a string";
    return "";
}

// The first complaint of a list, "" when there is none.
std::string firstOf(std::initializer_list<std::string> complaints) {
    // The callers' checks have all run by now, so the order in the list only decides which
    // complaint is reported.
    for (const std::string& c : complaints)
        if (!c.empty()) return c;
    return "";
}

// Used for both the game list and the saved state; loadState reads these same two keys, so
// renaming one breaks older saved states.
json gameJson(const AdsService::Game& g) {
    return {{"name", g.name}, {"scheme", g.scheme}};
}

}  // namespace

std::string AdsService::name() const {
    return "ads";
}

json AdsService::adFor(const std::string& placement, bool passback) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_placements.find(placement);
    if (it == m_placements.end()) return nullptr;
    // A passback request falls back to the normal ad when no passback object is set. The normal ad
    // may itself be null, if only a passback was given, and the caller then treats it like an
    // unknown placement.
    if (passback && it->second.second.is_object()) return it->second.second;
    return it->second.first;
}

void AdsService::addRoutes(Router& router) {
    router.add("POST", "/ads/1.0/ad", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::string complaint = firstOf({checkText(r, "did"), checkText(r, "ctx"), checkText(r, "av"),
                                         checkNumber(r, "sw", 0, true), checkNumber(r, "sh", 0, true),
                                         checkNumber(r, "si", 1, true), checkNumber(r, "sd", 0, false),
                                         checkNumber(r, "vw", 1, false), checkNumber(r, "vh", 1, false),
                                         checkCustomer(r, false)});
        // Runs only when the single fields passed, so a bad number is reported before a missing
        // partner.
        if (complaint.empty() && has(r, "vw") != has(r, "vh")) complaint = "vw and vh go together";
        if (!complaint.empty()) return CloudAnswer::error(400, complaint);
        // A non-empty "pi" asks for the passback ad.
        json ad = adFor(r.formParam("ctx"), !r.formParam("pi").empty());
        if (!ad.is_object()) return CloudAnswer::json({{"nextAvailableSeconds", 300}});
        return CloudAnswer::json(ad);
    });
    for (const std::string kind : {"image", "link", "video"}) {
        const std::string path = "track/" + kind;
        const std::string idKey = kind == "link" ? "linkId" : "adId";
        // path and idKey are captured by value because the handler runs after this loop's
        // variables are gone.
        router.add("POST", "/ads/1.0/" + path, [this, path, idKey](const CloudRecord& r, CloudContext& c) {
            if (!c.access(r)) return CloudContext::unauthorized();
            std::string complaint = firstOf({checkText(r, "ctx"), checkText(r, "did"), checkText(r, idKey),
                                             checkNumber(r, "percentComplete", INT32_MIN, false),
                                             checkCustomer(r, true)});
            if (!complaint.empty()) return CloudAnswer::error(400, complaint);
            Tracked t{path, r.formParam("ctx"), r.formParam("did"), r.formParam(idKey), std::nullopt};
            // The check above has accepted the field, so a value sent is a number here; percent
            // stays empty only when the field was absent.
            if (has(r, "percentComplete")) t.percent = wholeNumber(r.formParam("percentComplete"));
            std::string voucher;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_tracked.push_back(t);
                // One entry is added per request under the same lock, so removing one is enough to
                // keep the limit.
                if (m_tracked.size() > kTrackedKept) m_tracked.erase(m_tracked.begin());
                auto reward = m_rewards.find(t.id);
                // An image counts as complete at once, a video only at exactly 100: 50 or no
                // percentage brings no voucher. Links are excluded below even if their id has a
                // reward.
                const bool complete = path != "track/video" || (t.percent && *t.percent == 100);
                // The voucher is copied for use after the lock ends. The reward stays in the map,
                // so a repeated complete request gets the voucher again.
                if (reward != m_rewards.end() && path != "track/link" && complete) voucher = reward->second;
            }
            c.changed();
            // A reward set to an empty voucher also ends here and answers like no reward.
            if (voucher.empty()) return CloudAnswer::text(200, "OK");
            return CloudAnswer::json({{"voucher", {{"id", voucher}}}});
        });
    }
    router.add("POST", "/ads/1.0/track/download", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        std::string complaint = firstOf({checkText(r, "did"), checkCustomer(r, false)});
        if (!complaint.empty()) return CloudAnswer::error(400, complaint);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // An id not seen before starts at 0, so its first download makes the count 1.
            ++m_conversions[r.formParam("did")];
        }
        c.changed();
        return CloudAnswer::json(json::object());
    });
    router.add("POST", "/ads/1.0/gameList", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        if (std::string complaint = checkText(r, "did"); !complaint.empty()) return CloudAnswer::error(400, complaint);
        std::lock_guard<std::mutex> lock(m_lock);
        json list = {{"ttl", m_ttl}, {"gameCount", m_games.size()}};
        // Games are numbered members, not an array: with a "gameCount" of 2 they are "game_0" and
        // "game_1".
        for (size_t i = 0; i < m_games.size(); ++i) list["game_" + std::to_string(i)] = gameJson(m_games[i]);
        return CloudAnswer::json(list);
    });

    // Our own creatives, for ads to carry as their content or address.
    router.add("GET", "/ads/creatives/{name}", [](const CloudRecord&, CloudContext& c) {
        const std::string name = PercentDecoder::decode(c.params["name"], false);
        // The slash test looks at the decoded name, so a slash that was percent-encoded in the
        // address is refused too.
        const auto page = name.find('/') == std::string::npos ? CloudPages::file("ads/" + name) : std::nullopt;
        if (!page) return CloudAnswer::error(404, "no such creative");
        return CloudAnswer::text(200, std::string(*page), CloudPages::contentType(name));
    });
    router.add("POST", "/ads/dev/placement", developmentOnly([this](const CloudRecord& r, CloudContext& c) {
        if (!r.hasJson || !r.json.is_object() || !r.json.contains("placement") || !r.json["placement"].is_string())
            return CloudAnswer::error(400, "{\"placement\", \"ad\", \"passback\"} expected");
        // A missing "ad" or "passback" becomes null, so a body with only "placement" removes that
        // placement.
        setPlacement(r.json["placement"], r.json.value("ad", json()), r.json.value("passback", json()));
        c.changed();
        return CloudAnswer::json(json::object());
    }));
    router.add("POST", "/ads/dev/games", developmentOnly([this](const CloudRecord& r, CloudContext& c) {
        try {
            std::vector<Game> games;
            // at() and the conversions to string throw on a missing or mistyped member. The list
            // is built in full before setGames is called, so a bad body leaves the old games in
            // place.
            for (const json& g : r.json.at("games")) games.push_back({g.at("name"), g.at("scheme")});
            setGames(r.json.at("ttl").get<int32_t>(), std::move(games));
        } catch (const json::exception&) {
            return CloudAnswer::error(400, "{\"ttl\": hours, \"games\": [{\"name\", \"scheme\"}]} expected");
        }
        c.changed();
        return CloudAnswer::json(json::object());
    }));
    router.add("POST", "/ads/dev/reward", developmentOnly([this](const CloudRecord& r, CloudContext& c) {
        try {
            setReward(r.json.at("id"), r.json.at("voucher"));
        } catch (const json::exception&) {
            return CloudAnswer::error(400, "{\"id\", \"voucher\"} expected");
        }
        c.changed();
        return CloudAnswer::json(json::object());
    }));
}

void AdsService::setPlacement(const std::string& placement, json ad, json passback) {
    std::lock_guard<std::mutex> lock(m_lock);
    // With neither an ad nor a passback object the placement is forgotten. One of the two is
    // enough to keep it, and the other is stored as given.
    if (!ad.is_object() && !passback.is_object()) {
        m_placements.erase(placement);
        return;
    }
    m_placements[placement] = {std::move(ad), std::move(passback)};
}

void AdsService::setGames(int32_t ttlHours, std::vector<Game> games) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ttl = ttlHours;
    m_games = std::move(games);
}

void AdsService::setReward(const std::string& id, const std::string& voucher) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Replaces the voucher an id already had.
    m_rewards[id] = voucher;
}

std::map<std::string, int> AdsService::conversions() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_conversions;
}

std::vector<AdsService::Tracked> AdsService::tracked() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tracked;
}

json AdsService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    json placements = json::object();
    // Both halves are written even when null; loadState reads a null and an absent member alike.
    for (const auto& [name, ads] : m_placements) placements[name] = {{"ad", ads.first}, {"passback", ads.second}};
    json games = json::array();
    for (const Game& g : m_games) games.push_back(gameJson(g));
    return {{"placements", placements}, {"ttl", m_ttl},           {"games", games},
            {"rewards", m_rewards},     {"conversions", m_conversions}};
}

void AdsService::loadState(const json& state) {
    try {
        // Everything is read into locals before the lock is taken, so a state that fails halfway
        // changes nothing. The tracked requests are not part of a state and stay as they are.
        std::map<std::string, std::pair<json, json>> placements;
        for (const auto& [name, ads] : state.at("placements").items())
            placements[name] = {ads.value("ad", json()), ads.value("passback", json())};
        std::vector<Game> games;
        for (const json& g : state.at("games")) games.push_back({g.at("name"), g.at("scheme")});
        auto rewards = state.at("rewards").get<std::map<std::string, std::string>>();
        auto conversions = state.at("conversions").get<std::map<std::string, int>>();
        const int32_t ttl = state.at("ttl").get<int32_t>();
        std::lock_guard<std::mutex> lock(m_lock);
        m_placements = std::move(placements);
        m_games = std::move(games);
        m_rewards = std::move(rewards);
        m_conversions = std::move(conversions);
        m_ttl = ttl;
    } catch (const json::exception& e) {
        // Turns the JSON library's error into std::invalid_argument, the type AccountsService also
        // throws for a state of the wrong shape.
        throw std::invalid_argument(std::string("ads: a state of another shape: ") + e.what());
    }
}

void AdsService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_placements.clear();
    m_ttl = 24;
    m_games.clear();
    m_rewards.clear();
    m_conversions.clear();
    // Loading a state leaves these entries alone, so this is where they are dropped as a whole.
    m_tracked.clear();
}

}  // namespace localcloud
