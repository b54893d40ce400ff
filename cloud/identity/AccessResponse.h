#pragma once

#include <string>

#include "cloud/identity/Tokens.h"

namespace qcs {

// The tokens of an identity-service access answer: {"accessToken" string,
// "refreshToken" string, "segment" string (optional, as it comes),
// "expiresIn" number}. An "expiresIn" below 1 gives tokens that never
// expire. Throws qcs::CloudServiceException (code -1) "JSON parse error when
// parsing access response" for text that is not JSON or a required member
// missing or of another kind, and "Server responded with empty access
// token" when either token is empty.
Tokens parseAccessResponse(const std::string& text);

}  // namespace qcs
