#pragma once

#include <map>
#include <string>

namespace qcs::ads {

// An ad description: the ads service's answer flattened one level.
using Description = std::map<std::string, std::string>;

// The description in an "ad" answer: every member of the top-level object,
// a string as it is, any other value as its compact JSON text (numbers as
// the JSON writer prints them, true, false, null, nested objects and arrays).
// Throws qcs::CloudServiceException (code -4) for a body that is no JSON or
// whose top level is no object.
Description readAdDescription(const std::string& body);

// The voucher of a tracking answer: "" for the answer "OK", for anything
// that is no JSON object with an object "voucher" holding a string "id",
// and for a body that does not parse.
std::string readTrackingVoucher(const std::string& body);

// The compact JSON text of an object of strings.
std::string compactJson(const std::map<std::string, std::string>& values);

}  // namespace qcs::ads
