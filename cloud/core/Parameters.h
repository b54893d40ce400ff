#pragma once

#include <string>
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

// Every byte but A-Z a-z 0-9 - _ . ~ becomes "%" and two upper-case hex
// digits (a space is %20, never "+").
std::string urlEncode(const std::string& text);
// The pairs as name=value joined by "&", both sides percent-encoded; "" for
// an empty list. An empty name or value still has its "=".
std::string formEncode(const ParameterList& list);
// url, and when the list is not empty, "?" and formEncode(list).
std::string appendQueryString(const std::string& url, const ParameterList& list);

// An object with one string member per pair (a later pair of a name wins);
// the null value for an empty list.
util::JSON toJson(const ParameterList& list);

}  // namespace qcs
