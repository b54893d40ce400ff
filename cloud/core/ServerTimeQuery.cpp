/*
 * Reads the server's clock with one blocking GET: fetch() lets a failed exchange throw to its
 * caller, while parseTime() turns an unreadable answer into 0.
 */
#include "cloud/core/ServerTimeQuery.h"

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/HalvernRequest.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs {

ServerTimeQuery::ServerTimeQuery(Identity* identity) : m_identity(identity) {}

int64_t ServerTimeQuery::fetch() {
    const net::HttpResponse response =
        AuthenticatedHttpClient().get(m_identity, HalvernRequest("identity", "2.0", "time"), 1);
    return parseTime(response.body);
}

int64_t ServerTimeQuery::parseTime(const std::string& body) {
    try {
        util::JSON answer;
        answer.parse(body);
        // Parsing and the field lookup share one try block, so broken JSON and a missing "time"
        // end in the same handler.
        return answer.getInt64("time");
    } catch (const util::JSON::JSONException& e) {
        // The body itself stays out of the log: it is the server's text.
        lang::log::write("ServerTimeQuery", __FILE__, "fetch", __LINE__, lang::log::LEVEL_WARNING,
                         "The server time answer has no readable \"time\": %s", e.what());
        return 0;
    }
}

}  // namespace qcs
