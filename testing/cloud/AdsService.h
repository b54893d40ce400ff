#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The cloud ads service. Client routes, all POST with a form body and a valid
// access token (else 401); a form the client could not have sent gets
// 400 {"error": ...}:
//   /ads/1.0/ad            did, mn, sw, sh, [nt], av, ia, [cs], [sd], si,
//                          ctx, [pi], [vw, vh]: the placement's ad object as
//                          configured; its passback ad when "pi" is sent and
//                          one is configured; {"nextAvailableSeconds": 300}
//                          for a placement without an ad
//   /ads/1.0/track/image   ctx, did, adId, cs
//   /ads/1.0/track/link    ctx, did, linkId, [percentComplete], cs
//   /ads/1.0/track/video   ctx, did, adId, [percentComplete], cs
//                          "OK" (text), or {"voucher": {"id": V}} for an id
//                          with a reward V (a video only at 100 per cent)
//   /ads/1.0/track/download  did, [cs]: counts the conversion of the device
//   /ads/1.0/gameList      did: {"ttl": hours, "gameCount": n, "game_0":
//                          {"name", "scheme"}, ...}
// "cs" must be a JSON object of strings; numbers must be whole decimal
// numbers ("si" from 1, "sd" from 0, "vw"/"vh" from 1 and only together).
// GET /ads/creatives/NAME (no token): our own creatives, pages/ads/NAME
// (banner.html, interstitial.html, expandable.html, endcard.html, offer.html
// and the pages its link leads to, landing.html, landing-more.html); 404 else.
// Development routes (no token; for runs outside the tests' process):
//   POST /ads/dev/placement  {"placement", "ad": {...}, "passback": {...}}
//   POST /ads/dev/games      {"ttl": hours, "games": [{"name", "scheme"}]}
//   POST /ads/dev/reward     {"id", "voucher"}
// State: {"placements": {name: {"ad", "passback"}}, "ttl", "games",
// "rewards": {id: voucher}, "conversions": {did: count}}.
class AdsService : public CloudService {
public:
    struct Game {
        std::string name;
        std::string scheme;
    };
    struct Tracked {
        std::string path;  // "track/image", ...
        std::string placement;
        std::string did;
        std::string id;
        std::optional<int64_t> percent;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // The ad answered for placement (an object); null: no ad.
    void setPlacement(const std::string& placement, nlohmann::json ad,
                      nlohmann::json passback = nlohmann::json());
    void setGames(int32_t ttlHours, std::vector<Game> games);
    // Tracking id with its reward voucher.
    void setReward(const std::string& id, const std::string& voucher);

    // The conversions reported per device.
    std::map<std::string, int> conversions() const;
    // Every tracking request taken, in order.
    std::vector<Tracked> tracked() const;

private:
    nlohmann::json adFor(const std::string& placement, bool passback) const;

    mutable std::mutex m_lock;
    std::map<std::string, std::pair<nlohmann::json, nlohmann::json>> m_placements;
    int32_t m_ttl = 24;
    std::vector<Game> m_games;
    std::map<std::string, std::string> m_rewards;
    std::map<std::string, int> m_conversions;
    std::vector<Tracked> m_tracked;
};

}  // namespace localcloud
