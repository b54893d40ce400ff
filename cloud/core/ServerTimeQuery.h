#pragma once

#include <cstdint>
#include <string>

namespace qcs {

class Identity;

// Asks the identity service for the server's current time. The call blocks
// for one HTTP exchange; callers make it on their worker threads.
class ServerTimeQuery {
public:
    // identity: whose server address and access token (level 1) the request
    // uses; not owned, it must outlive the query.
    explicit ServerTimeQuery(Identity* identity);

    // Seconds since 1970 as the server says, in 64 bits (no wrap in 2038).
    // An answer without a readable whole "time" (not JSON, not an object,
    // no "time", not a number) gives 0, which callers take as no answer, and
    // a log line. A transport failure or a status outside 200 to 299 throws
    // qcs::CloudServiceException.
    int64_t fetch();

    // The "time" of an answer body, as fetch reads it (0 and a log line when
    // it has none).
    static int64_t parseTime(const std::string& body);

private:
    Identity* m_identity;
};

}  // namespace qcs
