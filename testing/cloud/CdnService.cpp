/*
 * Stores asset files in memory under their names, serves them over HTTP and describes them as JSON
 * records. An upload or a direct put fills the map; downloads, record and records read it, and
 * saveState and loadState carry it to and from JSON. The map is guarded by m_lock, which is not
 * recursive, so a method holding it must not call another that takes it. Names are percent-encoded
 * in record addresses and decoded again by the routes, so the map is keyed by plain names.
 */
#include "testing/cloud/CdnService.h"

#include <stdexcept>

#include "testing/cloud/Base64.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PercentDecoder.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/Sha1Hex.h"

namespace localcloud {

using json = nlohmann::json;

namespace {

// Takes no lock, so callers that hold m_lock can use it. The hash is computed anew on each call,
// so the cost grows with the asset's size.
json recordOf(const std::string& name, const CdnService::Asset& a, const std::string& address) {
    json r = {{"name", name}, {"hash", sha1Hex(a.bytes)}, {"size", a.bytes.size()}};
    r[a.cdnUrl ? "cdnURL" : "url"] = CdnService::url(name, address);
    if (!a.os.empty()) r["os"] = a.os;
    if (!a.distributionChannel.empty()) r["distributionChannel"] = a.distributionChannel;
    if (!a.clientVersion.empty()) r["clientVersion"] = a.clientVersion;
    return r;
}

}  // namespace

std::string CdnService::name() const {
    return "cdn";
}

std::string CdnService::url(const std::string& name, const std::string& address) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = address + "/cdn/";
    // unsigned char keeps bytes from 0x80 up non-negative, so the shift below indexes digits
    // within range: the UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : name) {
        // The slash is kept as a separator, so "a/b c.png" ends as "/cdn/a/b%20c.png".
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~' || c == '/';
        if (kept) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

void CdnService::put(const std::string& name, Asset asset) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_assets[name] = std::move(asset);
}

void CdnService::put(const std::string& name, const std::string& bytes) {
    Asset a;
    a.bytes = bytes;
    put(name, std::move(a));
}

std::optional<json> CdnService::record(const std::string& name, const std::string& address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_assets.find(name);
    if (it == m_assets.end()) return std::nullopt;
    return recordOf(name, it->second, address);
}

std::vector<json> CdnService::records(const std::string& address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<json> out;
    // Calls recordOf, not record, which would lock the same mutex again; the map's order sorts the
    // result by name.
    for (const auto& [name, a] : m_assets) out.push_back(recordOf(name, a, address));
    return out;
}

void CdnService::addRoutes(Router& router) {
    router.add("GET", "/cdn/*", [this](const CloudRecord&, CloudContext& c) {
        const std::string name = PercentDecoder::decode(c.param("*"), false);
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_assets.find(name);
        if (it == m_assets.end()) return CloudAnswer::error(404, "no such asset");
        const Asset& a = it->second;
        CloudAnswer answer = CloudAnswer::text(200, a.bytes, "application/octet-stream");
        // Zero must skip the loop, as it would never advance. With 10 bytes and chunkBytes 4 the
        // pieces are 4, 4 and 2 bytes long.
        if (a.chunkBytes > 0) {
            for (size_t at = 0; at < a.bytes.size(); at += a.chunkBytes) answer.chunks.push_back(a.bytes.substr(at, a.chunkBytes));
            answer.chunkDelay = std::chrono::milliseconds(a.chunkDelayMs);
        }
        return answer;
    });
    // Uploads are a development route: what the CDN serves, pages and the
    // game trust.
    router.add("POST", "/cdn/*", developmentOnly([this](const CloudRecord& r, CloudContext& c) {
                   const std::string name = PercentDecoder::decode(c.param("*"), false);
                   if (name.empty()) return CloudAnswer::error(400, "no name");
                   Asset a;
                   a.bytes = r.body;
                   const std::string chunk = r.queryParam("chunk");
                   if (!chunk.empty()) {
                       try {
                           a.chunkBytes = std::stoul(chunk);
                       } catch (const std::exception&) {
                           return CloudAnswer::error(400, "\"chunk\" is not a number");
                       }
                   }
                   // put and record each take m_lock themselves, so this handler must not hold it.
                   put(name, std::move(a));
                   c.changed();
                   return CloudAnswer::json(*record(name, c.cloud.address()));
               }));
}

json CdnService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // With no assets the state is null, not an object with an empty "assets".
    if (m_assets.empty()) return nullptr;
    json assets = json::object();
    // Raw bytes may not be valid UTF-8, which a JSON string needs to be written out, hence Base64.
    for (const auto& [name, a] : m_assets)
        assets[name] = {{"bytesBase64", Base64::encode(a.bytes)},
                        {"os", a.os},
                        {"distributionChannel", a.distributionChannel},
                        {"clientVersion", a.clientVersion},
                        {"cdnUrl", a.cdnUrl},
                        {"chunkBytes", a.chunkBytes},
                        {"chunkDelayMs", a.chunkDelayMs}};
    return {{"assets", assets}};
}

void CdnService::loadState(const json& state) {
    // Built aside and moved in at the end, so a bad entry throws and leaves the stored assets as
    // they were.
    std::map<std::string, Asset> assets;
    try {
        for (const auto& [name, s] : state.at("assets").items()) {
            std::optional<std::string> bytes = Base64::decode(s.at("bytesBase64").get<std::string>());
            if (!bytes) throw std::invalid_argument("cdn state: the bytes of an asset are not base64");
            Asset a;
            a.bytes = *bytes;
            a.os = s.at("os").get<std::string>();
            a.distributionChannel = s.at("distributionChannel").get<std::string>();
            a.clientVersion = s.at("clientVersion").get<std::string>();
            a.cdnUrl = s.at("cdnUrl").get<bool>();
            a.chunkBytes = s.at("chunkBytes").get<size_t>();
            a.chunkDelayMs = s.at("chunkDelayMs").get<int64_t>();
            assets[name] = std::move(a);
        }
    } catch (const json::exception& e) {
        // Missing keys and wrong types come as json exceptions and are turned into the same type
        // as the Base64 failure above, which passes this catch untouched.
        throw std::invalid_argument(std::string("cdn state: ") + e.what());
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_assets = std::move(assets);
}

void CdnService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_assets.clear();
}

}  // namespace localcloud
