#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cloud/ads/HVTVastParser.h"

namespace qcs::ads {

// Turns the text of a video ad document into what the video view plays:
// follows its wrapper documents over HTTP ("VASTAdTagURI", fetched with GET
// and the ads' user-agent line, without any cloud token), merging every
// document's table into one (equal keys in arrival order, earlier documents
// first), then picks the media file, the click-through address and the
// delivery. Blocks its thread on each fetch: a worker's job.
//
// Failures throw qcs::CloudServiceException: a transport failure with its
// text (code -1); a status outside 200 to 299
// with its status text ("404 Not Found") and the status as code; a wrapper
// address seen before in the chain, "Duplicate URIs found - possible loop
// detected"; no media file in the merged table, "No MediaFile provided".
// Outside input drives the chain, so it is bounded: at most MAX_WRAPPERS
// fetches, each document at most MAX_DOCUMENT_BYTES and FETCH_TIMEOUT_MS,
// the whole chain within CHAIN_TIMEOUT_MS; an address that is no plain http(s) address is refused;
// a set cancel flag stops the chain before its next fetch and a fetch under
// way (within about a second, also when its server sends nothing), with
// "Cancelled".
class VastResolver {
public:
    static constexpr int MAX_WRAPPERS = 5;
    static constexpr size_t MAX_DOCUMENT_BYTES = size_t(1) << 20;
    static constexpr int FETCH_TIMEOUT_MS = 10000;
    static constexpr int CHAIN_TIMEOUT_MS = 30000;

    struct Result {
        VastTable table;
        std::string mediaUrl;
        std::string clickThrough;
        // The first media file's delivery is "progressive" (download it
        // first); unset when the documents name no delivery.
        std::optional<bool> cacheable;
    };

    // userAgent: a header line ("User-Agent: ..."), or "" for none.
    static Result resolve(const std::string& text, const std::string& userAgent,
                          const std::shared_ptr<std::atomic<bool>>& cancelled = nullptr);

    // The first value under key, or "".
    static std::string first(const VastTable& table, const std::string& key);
};

}  // namespace qcs::ads
