#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/JSON.h"

namespace qcs {

using ParameterList = std::vector<std::pair<std::string, std::string>>;

// Appends (name, value).
void addParameter(ParameterList& list, const std::string& name, const std::string& value);
// Gives every pair named `name` (exact bytes) the value; appends one pair
// when none matched.
void setParameter(ParameterList& list, const std::string& name, const std::string& value);

// The bytes percent-encoding keeps: the unreserved characters of RFC 3986.
inline constexpr std::string_view URL_SAFE_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~";

// Every byte but those of URL_SAFE_CHARACTERS becomes "%" and two upper-case
// hex digits (a space is %20, never "+"), whatever the process's locale.
std::string urlEncode(const std::string& text);
// text, then "&" unless text is empty, then the encoded name, "=" and the
// encoded value.
std::string appendEncodedParameter(std::string text, const std::pair<std::string, std::string>& parameter);
// The pairs as name=value joined by "&" (appendEncodedParameter folded over
// the list from ""); "" for an empty list. An empty name or value still has
// its "=".
std::string formEncode(const ParameterList& list);
// url, and when the list is not empty, "?" and formEncode(list).
std::string appendQueryString(const std::string& url, const ParameterList& list);

// An object with one string member per pair (a later pair of a name wins);
// the null value for an empty list.
util::JSON toJson(const ParameterList& list);

}  // namespace qcs
