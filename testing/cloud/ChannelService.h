#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The video channel's service. Every route is a plain GET authenticated by
// the query parameter "accessToken" (a valid access token, else 401):
//   GET /channel/1.2/content/videos/new?fromEpoch=S&...
//        {"newItems": n}: the default list's videos whose number "published"
//        (seconds since 1970) is later than S
//   GET /channel/1.2/content/videos?...  the default list, {"content": [videos],
//        "categories": [channels]}, as it was set
//   GET /channel/1.2/content/videos/ID?...  that video at the top level, 404
//        {"error": "no such video"} when the list has none
//   GET /channel/1.2/gaming/videos[/ID]?...  the same for the gaming list
//   GET /channel/1.2/analytics/videoPlaybackStarted?...  and
//   GET /channel/1.2/analytics/trackingEvent?&id=ID&event=E  {} (the journal
//        keeps what was sent)
//   GET /channelfront/1.2/cinemaPanel?...  the front page, pages/channel
//        with its style and script inline
//   POST /channel/dev/lists  {"list": "content" or "gaming", "value": {...}}
//        sets a list, for runs out of process; 400 for another shape
// Its state is {"lists": {"content": {...}, "gaming": {...}}}.
class ChannelService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // list: "content" or "gaming"; value: any JSON, answered as it is (so a
    // test can send what the client must refuse). Throws
    // std::invalid_argument for another list name.
    void setList(const std::string& list, const nlohmann::json& value);
    nlohmann::json list(const std::string& list) const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, nlohmann::json> m_lists;
};

}  // namespace localcloud
