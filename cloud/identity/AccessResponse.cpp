/*
 * Turns the JSON answer of an access request into tokens, folding JSON errors into one service
 * exception and counting the lifetime from the moment of parsing.
 */
#include "cloud/identity/AccessResponse.h"

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/JsonNumbers.h"
#include "engine/util/JSON.h"

namespace qcs {

Tokens parseAccessResponse(const std::string& text) {
    std::string access, refresh, segment;
    int64_t expiresIn = 0;
    try {
        util::JSON answer;
        answer.parse(text);
        access = answer.getString("accessToken");
        refresh = answer.getString("refreshToken");
        if (answer.hasString("segment")) segment = answer.getString("segment");
        const util::JSON& lifetime = answer.get("expiresIn");
        // Checked inside the try, so an "expiresIn" of another kind ends as the parse error.
        lifetime.checkType(util::JSON::Number);
        expiresIn = clampedInt64(lifetime);
    } catch (const lang::Exception&) {
        // The JSON errors (not JSON, a member missing or of another kind).
        throw CloudServiceException("JSON parse error when parsing access response");
    }
    // One message serves both tokens, so an empty refresh token is reported in these words too.
    if (access.empty() || refresh.empty()) throw CloudServiceException("Server responded with empty access token");
    return Tokens::withLifetime(access, refresh, expiresIn, segment, Tokens::now());
}

}  // namespace qcs
