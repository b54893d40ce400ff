#include "testing/cloud/PlaySetup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "testing/cloud/AdsService.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/ChannelService.h"
#include "testing/cloud/ConfigurationService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/ShelfCatalog.h"

namespace localcloud {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
const char* const kHintVideo = "hint_video.mp4";

// The channel's videos, made by the build beside the hint's, each with a
// picture of itself as its thumbnail.
struct ChannelClip {
    const char* file;
    const char* thumbnail;
    const char* id;
    const char* title;
    const char* category;
    const char* germanTitle;
};
const ChannelClip kChannelClips[] = {
    {"channel_levels.mp4", "channel_levels.png", "levels-1", "Three shots, one tower", "channels/Levels",
     "Drei Sch\u00fcsse, ein Turm"},
    {"channel_tips.webm", "channel_tips.png", "tips-1", "Aim low, hit hard", "channels/Tips", "Tief zielen, hart treffen"},
};

bool plainName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// The folder's files, by name; what could not be read goes to problems.
std::vector<std::pair<std::string, std::string>> readFiles(const std::string& folder,
                                                           std::vector<std::string>& problems) {
    std::vector<std::pair<std::string, std::string>> files;
    if (folder.empty()) return files;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory) problems.push_back(folder + ": " + ec.message());
        return files;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Links are not followed: only what the build put there is served.
        if (!plainName(name) || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        if (entry.file_size(ec) > kMaxFileBytes) {
            problems.push_back(entry.path().string() + ": larger than 64 MiB, not served");
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            problems.push_back(entry.path().string() + ": cannot be read");
            continue;
        }
        files.emplace_back(name, std::move(bytes));
    }
    return files;
}

}  // namespace

std::vector<std::string> setUpForPlay(LocalCloud& cloud, const std::string& filesDir) {
    std::vector<std::string> problems;
    const std::string url = cloud.address();

    // The channel asks this cloud, not its built-in hosts, which are not on
    // this machine.
    auto& configuration = cloud.service<ConfigurationService>();
    nlohmann::json config = configuration.config("");
    config["channel.base_url"] = url + "/channel/1.2/";
    config["channel.front_url"] = url + "/channelfront/1.2/cinemaPanel";
    config["channel.sharing_url"] = url + "/channel/1.2/social/metadata/";
    configuration.setConfig("", config);

    auto& cdn = cloud.service<CdnService>();
    bool hasVideo = false;
    std::vector<std::string> names;
    ShelfIcons icons;
    for (auto& [name, bytes] : readFiles(filesDir, problems)) {
        hasVideo = hasVideo || name == kHintVideo;
        if (name == "shelf_icons.json") icons.description = bytes;
        if (name == "shelf_icons.png") icons.png = bytes;
        names.push_back(name);
        cdn.put(name, bytes);
    }
    // The channel lists the clips the build made at this cloud's address,
    // unless a list of other videos was set (by hand, kept in the state).
    auto has = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    auto& channel = cloud.service<ChannelService>();
    const nlohmann::json current = channel.list("content");
    bool ours = current.is_object() && current.contains("content") && current["content"].is_array();
    if (ours)
        for (const nlohmann::json& video : current["content"]) {
            const bool known = video.is_object() && std::any_of(std::begin(kChannelClips), std::end(kChannelClips),
                                                                [&](const ChannelClip& c) {
                                                                    return video.value("id", std::string()) == c.id;
                                                                });
            ours = ours && known;
        }
    if (ours) {
        nlohmann::json videos = nlohmann::json::array();
        for (const ChannelClip& clip : kChannelClips) {
            if (!has(clip.file)) continue;
            nlohmann::json video = {{"id", clip.id},
                                    {"contentUrl", CdnService::url(clip.file, url)},
                                    {"title", clip.title},
                                    {"category", clip.category},
                                    {"titles", {{"de", clip.germanTitle}}}};
            if (has(clip.thumbnail)) video["thumbnailUrl"] = CdnService::url(clip.thumbnail, url);
            videos.push_back(std::move(video));
        }
        if (!videos.empty()) channel.setList("content", {{"content", std::move(videos)}});
    }
    // Without the built clip the simulated player still plays any file.
    if (!hasVideo) cdn.put(kHintVideo, "hint video");

    auto& ads = cloud.service<AdsService>();
    ads.setPlacement("hint_video", {{"type", "ad"},
                                    {"adType", "interstitial"},
                                    {"contentType", "video"},
                                    {"content", CdnService::url(kHintVideo, url)},
                                    {"rewardable", "true"},
                                    // A countdown before it may be skipped, and the label.
                                    {"uiProperties", "{\"minViewTimeSeconds\":3,\"showAdsLabel\":true}"},
                                    {"adId", "hint-video-1"}});
    ads.setReward("hint-video-1", "hint");
    // The build's icons (with the games' names) when it drew both parts.
    const bool drawnIcons = !icons.description.empty() && !icons.png.empty();
    putShelfCatalog(cloud, drawnIcons ? &icons : nullptr);
    return problems;
}

}  // namespace localcloud
